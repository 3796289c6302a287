#!/usr/bin/env python3
"""Writes tiny random models in the stored layout of downloaded in-process models, with the
logits of an independent numpy forward pass over a fixed prompt and the 32 greedy tokens after
it (reference.json: "prompt", "greedy", and "logits" after each of those positions).

    make_models.py OUT_DIR

Each model lands in OUT_DIR/<name>/ with config.json, tokenizer files, weights (one file or
shards with an index) and reference.json. Everything is float64 here; weights are rounded to
their stored types (bf16, f16, 4/8-bit groups) before this pass uses them.
"""
import json
import os
import re
import struct
import sys

import numpy as np

QWEN_SPLIT = (r"(?i:'s|'t|'re|'ve|'m|'ll|'d)|[^\r\n\p{L}\p{N}]?\p{L}+|\p{N}| ?[^\s\p{L}\p{N}]+[\r\n]*"
              r"|\s*[\r\n]+|\s+(?!\S)|\s+")
LLAMA_SPLIT = (r"(?i:'s|'t|'re|'ve|'m|'ll|'d)|[^\r\n\p{L}\p{N}]?\p{L}+|\p{N}{1,3}| ?[^\s\p{L}\p{N}]+[\r\n]*"
               r"|\s*[\r\n]+|\s+(?!\S)|\s+")
CHATML_TEMPLATE = ("{% for message in messages %}{{'<|im_start|>' + message['role'] + '\\n' + message['content']"
                   " + '<|im_end|>' + '\\n'}}{% endfor %}{% if add_generation_prompt %}{{ '<|im_start|>assistant\\n' }}{% endif %}")
LLAMA3_TEMPLATE = ("{{- bos_token }}{% for message in messages %}{{ '<|start_header_id|>' + message['role'] + "
                   "'<|end_header_id|>\\n\\n' + message['content'] | trim + '<|eot_id|>' }}{% endfor %}"
                   "{% if add_generation_prompt %}{{ '<|start_header_id|>assistant<|end_header_id|>\\n\\n' }}{% endif %}")
CORPUS = ("the quick brown fox jumps over the lazy dog. hello world, hello there! "
          "the archive keeps documents and pictures; the assistant answers questions about them. "
          "invoices, receipts, letters and notes live in the workspace folder.")

PROMPT = [5, 71, 250, 3, 99, 180, 42, 17, 201, 64, 8, 133]
GREEDY_STEPS = 32
MIN_MARGIN = 0.05


# --- Stored number formats ---------------------------------------------------------------------

def to_bf16_bits(a):
    u = np.asarray(a, dtype=np.float32).view(np.uint32).astype(np.uint64)
    return ((u + 0x7FFF + ((u >> 16) & 1)) >> 16).astype(np.uint16)


def from_bf16_bits(b):
    return (b.astype(np.uint32) << 16).view(np.float32).astype(np.float64)


def store_float(a, dtype):
    """Rounds `a` to `dtype` ("BF16", "F16", "F32"); gives (bytes, value as stored)."""
    if dtype == "BF16":
        bits = to_bf16_bits(a)
        return bits.tobytes(), from_bf16_bits(bits).reshape(np.shape(a))
    if dtype == "F16":
        h = np.asarray(a, dtype=np.float16)
        return h.tobytes(), h.astype(np.float64)
    f = np.asarray(a, dtype=np.float32)
    return f.tobytes(), f.astype(np.float64)


def pack(q, bits):
    """Packs integers row-wise into little-endian uint32 words, first value in the lowest bits."""
    rows, cols = q.shape
    per = 32 // bits
    q = q.astype(np.uint64).reshape(rows, cols // per, per)
    words = np.zeros((rows, cols // per), dtype=np.uint64)
    for j in range(per):
        words |= q[:, :, j] << np.uint64(bits * j)
    return words.astype(np.uint32)


def unpack(words, bits, cols):
    per = 32 // bits
    w = words.astype(np.uint64)
    out = np.zeros((w.shape[0], w.shape[1], per), dtype=np.uint64)
    for j in range(per):
        out[:, :, j] = (w >> np.uint64(bits * j)) & np.uint64((1 << bits) - 1)
    return out.reshape(w.shape[0], cols).astype(np.float64)


class Tensors:
    def __init__(self):
        self.items = {}  # name -> (dtype, shape, bytes)

    def add(self, name, dtype, shape, data):
        self.items[name] = (dtype, list(shape), data)


def matrix(rng, tensors, name, rows, cols, form, std, bias=False):
    """Adds "<name>.weight" (quantized or float) and gives the matrix as stored."""
    if form["kind"] == "quant":
        bits, group, sdt = form["bits"], form["group"], form["scales"]
        levels = (1 << bits) - 1
        q = rng.integers(0, levels + 1, size=(rows, cols))
        half = np.sqrt(3.0) * std
        scale = (2 * half / levels) * rng.uniform(0.7, 1.3, size=(rows, cols // group))
        biases = -scale * levels / 2 + rng.normal(0, 0.1 * std, size=scale.shape)
        sbytes, scale = store_float(scale, sdt)
        bbytes, biases = store_float(biases, sdt)
        words = pack(q, bits)
        tensors.add(name + ".weight", "U32", words.shape, words.tobytes())
        tensors.add(name + ".scales", sdt, scale.shape, sbytes)
        tensors.add(name + ".biases", sdt, biases.shape, bbytes)
        w = np.repeat(scale, group, axis=1) * unpack(words, bits, cols) + np.repeat(biases, group, axis=1)
    else:
        data, w = store_float(rng.normal(0, std, size=(rows, cols)), form["dtype"])
        tensors.add(name + ".weight", form["dtype"], (rows, cols), data)
    b = None
    if bias:
        data, b = store_float(rng.normal(0, 0.1, size=rows), "BF16")
        tensors.add(name + ".bias", "BF16", (rows,), data)
    return w, b


def vector(rng, tensors, name, n, dtype, center=1.0, spread=0.1):
    data, v = store_float(center + rng.normal(0, spread, size=n), dtype)
    tensors.add(name, dtype, (n,), data)
    return v


def write_safetensors(path, items):
    header, offset, blobs = {}, 0, []
    for name in sorted(items):
        dtype, shape, data = items[name]
        header[name] = {"dtype": dtype, "shape": shape, "data_offsets": [offset, offset + len(data)]}
        blobs.append(data)
        offset += len(data)
    header["__metadata__"] = {"format": "mlx"}
    text = json.dumps(header, separators=(",", ":")).encode()
    text += b" " * (-len(text) % 8)
    with open(path, "wb") as f:
        f.write(struct.pack("<Q", len(text)))
        f.write(text)
        for blob in blobs:
            f.write(blob)


# --- Tokenizer ---------------------------------------------------------------------------------

def byte_alphabet():
    printable = list(range(ord("!"), ord("~") + 1)) + list(range(0xA1, 0xAD)) + list(range(0xAE, 0x100))
    chars, n = {}, 0
    for b in range(256):
        if b in printable:
            chars[b] = chr(b)
        else:
            chars[b] = chr(256 + n)
            n += 1
    return chars


def tokenizer_files(style, merges_as_text):
    chars = byte_alphabet()
    vocab = {chars[b]: b for b in range(256)}
    words = [[chars[b] for b in w.encode()] for w in re.findall(r" ?\w+| ?[^\w\s]+|\s+", CORPUS)]
    merges = []
    while len(merges) < 48:
        counts = {}
        for w in words:
            for a, b in zip(w, w[1:]):
                counts[(a, b)] = counts.get((a, b), 0) + 1
        if not counts:
            break
        a, b = max(sorted(counts), key=lambda p: counts[p])
        merges.append((a, b))
        vocab.setdefault(a + b, len(vocab))
        merged = []
        for w in words:
            out, i = [], 0
            while i < len(w):
                if i + 1 < len(w) and w[i] == a and w[i + 1] == b:
                    out.append(a + b)
                    i += 2
                else:
                    out.append(w[i])
                    i += 1
            merged.append(out)
        words = merged
    if style == "chatml":
        specials = ["<|endoftext|>", "<|im_start|>", "<|im_end|>"]
        split, normalizer = QWEN_SPLIT, {"type": "NFC"}
    else:
        specials = ["<|begin_of_text|>", "<|end_of_text|>", "<|start_header_id|>", "<|end_header_id|>", "<|eot_id|>"]
        split, normalizer = LLAMA_SPLIT, None
    added = []
    for s in specials:
        added.append({"id": len(vocab), "content": s, "single_word": False, "lstrip": False, "rstrip": False,
                      "normalized": False, "special": True})
        vocab[s] = len(vocab)
    tokenizer = {
        "version": "1.0", "truncation": None, "padding": None, "added_tokens": added, "normalizer": normalizer,
        "pre_tokenizer": {"type": "Sequence", "pretokenizers": [
            {"type": "Split", "pattern": {"Regex": split}, "behavior": "Isolated", "invert": False},
            {"type": "ByteLevel", "add_prefix_space": False, "trim_offsets": False, "use_regex": False}]},
        "post_processor": None,
        "decoder": {"type": "ByteLevel", "add_prefix_space": False, "trim_offsets": False, "use_regex": False},
        "model": {"type": "BPE", "dropout": None, "unk_token": None, "continuing_subword_prefix": "",
                  "end_of_word_suffix": "", "fuse_unk": False, "byte_fallback": False,
                  "ignore_merges": style != "chatml",
                  "vocab": {k: v for k, v in vocab.items() if k not in specials},
                  "merges": [a + " " + b if merges_as_text else [a, b] for a, b in merges]},
    }
    return tokenizer, {s: vocab[s] for s in specials}, len(vocab)


# --- Reference forward pass ----------------------------------------------------------------------

def rms_norm(x, w, eps):
    return x / np.sqrt(np.mean(x * x, axis=-1, keepdims=True) + eps) * w


def inverse_frequencies(cfg):
    d = cfg["head_dim"]
    f = cfg["rope_theta"] ** (-np.arange(0, d, 2, dtype=np.float64) / d)
    rs = cfg.get("rope_scaling")
    if rs and rs.get("rope_type") == "llama3":
        old = rs["original_max_position_embeddings"]
        low, high, factor = rs["low_freq_factor"], rs["high_freq_factor"], rs["factor"]
        out = []
        for fi in f:
            wl = 2 * np.pi / fi
            if wl < old / high:
                out.append(fi)
            elif wl > old / low:
                out.append(fi / factor)
            else:
                s = (old / wl - low) / (high - low)
                out.append((1 - s) * fi / factor + s * fi)
        f = np.array(out)
    return f


def rope(x, positions, inv):
    """x: tokens × heads × d; rotate-half pairing."""
    half = x.shape[-1] // 2
    ang = positions[:, None] * inv[None, :]
    c, s = np.cos(ang)[:, None, :], np.sin(ang)[:, None, :]
    a, b = x[..., :half], x[..., half:]
    return np.concatenate([a * c - b * s, b * c + a * s], axis=-1)


def forward(m, ids):
    cfg = m["config"]
    H, nh, nkv, d = cfg["hidden_size"], cfg["num_attention_heads"], cfg["num_key_value_heads"], cfg["head_dim"]
    eps = cfg["rms_norm_eps"]
    T = len(ids)
    x = m["embed"][ids]
    pos = np.arange(T, dtype=np.float64)
    inv = inverse_frequencies(cfg)
    mask = np.triu(np.full((T, T), -np.inf), 1)
    for L in m["layers"]:
        h = rms_norm(x, L["in"], eps)

        def lin(name, v):
            w, b = L[name]
            y = v @ w.T
            return y + b if b is not None else y

        q = lin("q", h).reshape(T, nh, d)
        k = lin("k", h).reshape(T, nkv, d)
        v = lin("v", h).reshape(T, nkv, d)
        if "qn" in L:
            q = rms_norm(q, L["qn"], eps)
            k = rms_norm(k, L["kn"], eps)
        q, k = rope(q, pos, inv), rope(k, pos, inv)
        rep = nh // nkv
        k, v = np.repeat(k, rep, axis=1), np.repeat(v, rep, axis=1)
        scores = np.einsum("thd,shd->hts", q, k) / np.sqrt(d) + mask
        p = np.exp(scores - scores.max(axis=-1, keepdims=True))
        p /= p.sum(axis=-1, keepdims=True)
        att = np.einsum("hts,shd->thd", p, v).reshape(T, nh * d)
        x = x + lin("o", att)
        h = rms_norm(x, L["post"], eps)
        g, u = lin("gate", h), lin("up", h)
        x = x + lin("down", g / (1 + np.exp(-g)) * u)
    x = rms_norm(x, m["norm"], eps)
    return x @ m["head"].T


# --- Models --------------------------------------------------------------------------------------

VARIANTS = [
    # 4-bit groups of 32 with bf16 scales (a row of 96: a half block), q/k/v biases, tied embeddings,
    # two shards and an index.
    dict(name="qwen2-q4", model_type="qwen2", style="chatml", hidden=64, layers=2, heads=4, kv=2, head_dim=24,
         inter=128, extra_vocab=13, theta=1e6, context=256, tied=True, shards=2, merges_as_text=True,
         default=dict(kind="quant", bits=4, group=32, scales="BF16"), norms="BF16", generation_eos=True),
    # 8-bit groups of 64 with f16 scales, a head size other than hidden ÷ heads, per-head q/k norms,
    # the chat template in its own file.
    dict(name="qwen3-q8", model_type="qwen3", style="chatml", hidden=128, layers=2, heads=4, kv=2, head_dim=48,
         inter=192, extra_vocab=0, theta=1e6, context=256, tied=True, shards=1, merges_as_text=False,
         default=dict(kind="quant", bits=8, group=64, scales="F16"), norms="BF16", template_file=True),
    # Unquantized bf16 with f32 norms, one key-value head for four query heads, llama3 rope scaling,
    # separate output embeddings.
    dict(name="llama-bf16", model_type="llama", style="llama3", hidden=64, layers=2, heads=4, kv=1, head_dim=16,
         inter=160, extra_vocab=3, theta=500000.0, context=128, tied=False, shards=1, merges_as_text=False,
         default=dict(kind="float", dtype="BF16"), norms="F32",
         rope_scaling=dict(rope_type="llama3", factor=8.0, low_freq_factor=1.0, high_freq_factor=4.0,
                           original_max_position_embeddings=64)),
    # 4-bit groups of 128 with f16 scales; one layer's down projection in 8-bit groups of 32 and a
    # plain f32 output layer, as per-layer entries of the quantization; attention biases.
    dict(name="llama-q4-mixed", model_type="llama", style="llama3", hidden=128, layers=2, heads=4, kv=2, head_dim=32,
         inter=256, extra_vocab=0, theta=10000.0, context=256, tied=False, shards=1, merges_as_text=True,
         default=dict(kind="quant", bits=4, group=128, scales="F16"), norms="BF16", attention_bias=True,
         overrides={"model.layers.1.mlp.down_proj": dict(kind="quant", bits=8, group=32, scales="F16"),
                    "lm_head": dict(kind="float", dtype="F32")}),
]


def build(spec, seed):
    rng = np.random.default_rng(seed)
    tok, special, tok_size = tokenizer_files(spec["style"], spec["merges_as_text"])
    V = tok_size + spec["extra_vocab"]
    H, d = spec["hidden"], spec["head_dim"]
    overrides = spec.get("overrides", {})
    form = lambda path: overrides.get(path, spec["default"])
    t = Tensors()
    m = {"layers": []}
    embed_form = spec["default"] if spec["default"]["kind"] == "quant" else dict(kind="float", dtype="BF16")
    # Logits of a few units: the output rows are large, the hidden state is normalised.
    emb, _ = matrix(rng, t, "model.embed_tokens", V, H, embed_form, 4.0 / np.sqrt(H))
    m["embed"] = emb
    qkv_bias = spec["model_type"] == "qwen2" or spec.get("attention_bias", False)
    o_bias = spec.get("attention_bias", False) and spec["model_type"] != "qwen2"
    for i in range(spec["layers"]):
        p = "model.layers.%d." % i
        L = {"in": vector(rng, t, p + "input_layernorm.weight", H, spec["norms"]),
             "post": vector(rng, t, p + "post_attention_layernorm.weight", H, spec["norms"])}
        L["q"] = matrix(rng, t, p + "self_attn.q_proj", spec["heads"] * d, H, form(p + "self_attn.q_proj"), 1 / np.sqrt(H), qkv_bias)
        L["k"] = matrix(rng, t, p + "self_attn.k_proj", spec["kv"] * d, H, form(p + "self_attn.k_proj"), 1 / np.sqrt(H), qkv_bias)
        L["v"] = matrix(rng, t, p + "self_attn.v_proj", spec["kv"] * d, H, form(p + "self_attn.v_proj"), 1 / np.sqrt(H), qkv_bias)
        L["o"] = matrix(rng, t, p + "self_attn.o_proj", H, spec["heads"] * d, form(p + "self_attn.o_proj"),
                        1 / np.sqrt(spec["heads"] * d), o_bias)
        if spec["model_type"] == "qwen3":
            L["qn"] = vector(rng, t, p + "self_attn.q_norm.weight", d, spec["norms"])
            L["kn"] = vector(rng, t, p + "self_attn.k_norm.weight", d, spec["norms"])
        L["gate"] = matrix(rng, t, p + "mlp.gate_proj", spec["inter"], H, form(p + "mlp.gate_proj"), 1 / np.sqrt(H))
        L["up"] = matrix(rng, t, p + "mlp.up_proj", spec["inter"], H, form(p + "mlp.up_proj"), 1 / np.sqrt(H))
        L["down"] = matrix(rng, t, p + "mlp.down_proj", H, spec["inter"], form(p + "mlp.down_proj"), 1 / np.sqrt(spec["inter"]))
        m["layers"].append(L)
    m["norm"] = vector(rng, t, "model.norm.weight", H, spec["norms"])
    if spec["tied"]:
        m["head"] = emb
    else:
        m["head"], _ = matrix(rng, t, "lm_head", V, H, form("lm_head"), 4.0 / np.sqrt(H))

    cfg = {"model_type": spec["model_type"], "hidden_size": H, "num_hidden_layers": spec["layers"],
           "num_attention_heads": spec["heads"], "num_key_value_heads": spec["kv"], "head_dim": d,
           "intermediate_size": spec["inter"], "vocab_size": V, "max_position_embeddings": spec["context"],
           "rms_norm_eps": 1e-6, "rope_theta": spec["theta"], "tie_word_embeddings": spec["tied"],
           "attention_bias": spec.get("attention_bias", False)}
    if "rope_scaling" in spec:
        cfg["rope_scaling"] = spec["rope_scaling"]
    if spec["default"]["kind"] == "quant":
        q = {"group_size": spec["default"]["group"], "bits": spec["default"]["bits"]}
        for path, f in overrides.items():
            q[path] = {"group_size": f["group"], "bits": f["bits"]} if f["kind"] == "quant" else False
        cfg["quantization"] = q
        cfg["quantization_config"] = q
    if spec["style"] == "chatml":
        cfg["eos_token_id"] = special["<|im_end|>"]
    else:
        cfg["eos_token_id"] = [special["<|end_of_text|>"], special["<|eot_id|>"]]
    m["config"] = cfg
    return m, t, tok, special


def greedy(m, prompt):
    ids, margins = list(prompt), []
    for _ in range(GREEDY_STEPS):
        last = forward(m, ids)[-1]
        order = np.argsort(-last)
        margins.append(last[order[0]] - last[order[1]])
        ids.append(int(order[0]))
    return ids[len(prompt):], min(margins)


def write_model(out, spec):
    # The first seed whose greedy path never comes near a tie, so rounding cannot flip a token.
    for seed in range(1000):
        m, tensors, tok, special = build(spec, seed)
        tokens, margin = greedy(m, PROMPT)
        if margin >= MIN_MARGIN:
            break
    folder = os.path.join(out, spec["name"])
    os.makedirs(folder, exist_ok=True)
    names = sorted(tensors.items)
    if spec["shards"] == 1:
        write_safetensors(os.path.join(folder, "model.safetensors"), tensors.items)
    else:
        weight_map, count = {}, spec["shards"]
        for s in range(count):
            shard = "model-%05d-of-%05d.safetensors" % (s + 1, count)
            part = {n: tensors.items[n] for i, n in enumerate(names) if i % count == s}
            write_safetensors(os.path.join(folder, shard), part)
            weight_map.update({n: shard for n in part})
        with open(os.path.join(folder, "model.safetensors.index.json"), "w") as f:
            json.dump({"metadata": {"total_size": sum(len(v[2]) for v in tensors.items.values())}, "weight_map": weight_map}, f)
    with open(os.path.join(folder, "config.json"), "w") as f:
        json.dump(m["config"], f, indent=2)
    with open(os.path.join(folder, "tokenizer.json"), "w", encoding="utf-8") as f:
        json.dump(tok, f, ensure_ascii=False)
    template = CHATML_TEMPLATE if spec["style"] == "chatml" else LLAMA3_TEMPLATE
    tcfg = {"tokenizer_class": "PreTrainedTokenizerFast",
            "eos_token": "<|im_end|>" if spec["style"] == "chatml" else "<|eot_id|>"}
    if spec["style"] != "chatml":
        tcfg["bos_token"] = "<|begin_of_text|>"
    if spec.get("template_file"):
        with open(os.path.join(folder, "chat_template.jinja"), "w") as f:
            f.write(template)
    else:
        tcfg["chat_template"] = template
    with open(os.path.join(folder, "tokenizer_config.json"), "w") as f:
        json.dump(tcfg, f, indent=2)
    if spec.get("generation_eos"):
        with open(os.path.join(folder, "generation_config.json"), "w") as f:
            json.dump({"eos_token_id": [special["<|im_end|>"], special["<|endoftext|>"]]}, f)
    # Scores after every position of the prompt and of the greedy reply.
    logits = forward(m, PROMPT + tokens)
    with open(os.path.join(folder, "reference.json"), "w") as f:
        json.dump({"prompt": PROMPT, "logits": logits.tolist(), "greedy": tokens, "margin": margin,
                   "special": special, "seed": seed}, f)
    return m, tensors, tok, special, folder


def write_blank(out, spec):
    """A model whose every reply is empty: the output rows of its two stop tokens point along
    one hidden dimension in opposite directions, so one of them always wins by far."""
    spec = dict(spec, name="blank", tied=False, default=dict(kind="float", dtype="BF16"), generation_eos=True)
    m, tensors, tok, special = build(spec, 0)
    V, H = m["head"].shape
    head = np.zeros((V, H))
    head[special["<|im_end|>"], 0] = 50.0
    head[special["<|endoftext|>"], 0] = -50.0
    data, _ = store_float(head, "BF16")
    tensors.add("lm_head.weight", "BF16", (V, H), data)
    folder = os.path.join(out, spec["name"])
    os.makedirs(folder, exist_ok=True)
    write_safetensors(os.path.join(folder, "model.safetensors"), tensors.items)
    cfg = dict(m["config"], tie_word_embeddings=False)
    with open(os.path.join(folder, "config.json"), "w") as f:
        json.dump(cfg, f, indent=2)
    with open(os.path.join(folder, "tokenizer.json"), "w", encoding="utf-8") as f:
        json.dump(tok, f, ensure_ascii=False)
    with open(os.path.join(folder, "tokenizer_config.json"), "w") as f:
        json.dump({"chat_template": CHATML_TEMPLATE, "eos_token": "<|im_end|>"}, f)
    with open(os.path.join(folder, "generation_config.json"), "w") as f:
        json.dump({"eos_token_id": [special["<|endoftext|>"]]}, f)


def main():
    out = sys.argv[1]
    for spec in VARIANTS:
        write_model(out, spec)
    write_blank(out, VARIANTS[0])


if __name__ == "__main__":
    main()
