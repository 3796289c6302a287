/*
 * Recognises the chat form from marker texts in the template and lays out turns as token ids.
 * recognise looks up the control tokens once, so the layout methods insert them by id while the
 * text between goes through the tokenizer as plain text. A conversation is opening, then userTurn,
 * then endOfReply before each further userTurn; userTurn ends with an open assistant header, where
 * the model continues.
 */
#include "engines/lm/LmChatFormat.h"

#include "engines/lm/BpeTokenizer.h"
#include "engines/lm/LmError.h"
#include "foundation/Text.h"

namespace {

int required(const BpeTokenizer& tokenizer, const QString& token)
{
    const auto id = tokenizer.id(token);
    if (!id) throw LmError(QStringLiteral("the tokenizer lacks \"%1\", which its chat template uses").arg(token));
    return *id;
}

}  // namespace

LmChatFormat LmChatFormat::recognise(const QString& chatTemplate, std::shared_ptr<const BpeTokenizer> tokenizer)
{
    auto has = [&chatTemplate](const char* token) { return chatTemplate.contains(QLatin1String(token)); };
    // ChatML is tested first, so a template with the markers of both forms counts as ChatML. A
    // marker found in the template but not in the tokenizer throws here.
    if (has("<|im_start|>") && has("<|im_end|>")) {
        LmChatFormat f(Form::chatML, tokenizer);
        f.m_start = required(*tokenizer, QStringLiteral("<|im_start|>"));
        f.m_end = required(*tokenizer, QStringLiteral("<|im_end|>"));
        return f;
    }
    if (has("<|start_header_id|>") && has("<|end_header_id|>") && has("<|eot_id|>")) {
        LmChatFormat f(Form::llama3, tokenizer);
        f.m_start = required(*tokenizer, QStringLiteral("<|start_header_id|>"));
        f.m_headerEnd = required(*tokenizer, QStringLiteral("<|end_header_id|>"));
        f.m_end = required(*tokenizer, QStringLiteral("<|eot_id|>"));
        // The begin token is optional: opening leaves it out at -1.
        f.m_begin = tokenizer->id(QStringLiteral("<|begin_of_text|>")).value_or(-1);
        return f;
    }
    throw LmError(chatTemplate.isEmpty() ? QStringLiteral("the model has no chat template")
                                         : QStringLiteral("the chat template is neither the ChatML nor the Llama 3 form"));
}

void LmChatFormat::text(std::vector<int>* out, const QString& text) const
{
    const std::vector<int> ids = m_tokenizer->encode(text, BpeTokenizer::Special::asText);
    out->insert(out->end(), ids.begin(), ids.end());
}

std::vector<int> LmChatFormat::header(const QString& role) const
{
    std::vector<int> out{m_start};
    if (m_form == Form::chatML) {
        text(&out, role + QLatin1Char('\n'));
    } else {
        text(&out, role);
        out.push_back(m_headerEnd);
        text(&out, QStringLiteral("\n\n"));
    }
    return out;
}

std::vector<int> LmChatFormat::opening(const QString& system) const
{
    std::vector<int> out;
    if (m_form == Form::chatML) {
        out.push_back(m_start);
        // Role, newline and message are encoded as one text, since merges may join characters
        // across the borders; encoding them apart could give other tokens.
        text(&out, QStringLiteral("system\n") + system);
        out.push_back(m_end);
        text(&out, QStringLiteral("\n"));
    } else {
        if (m_begin >= 0) out.push_back(m_begin);
        out.push_back(m_start);
        text(&out, QStringLiteral("system"));
        out.push_back(m_headerEnd);
        // This form trims the message, while ChatML takes it as it is.
        text(&out, QStringLiteral("\n\n") + Text::trimmedWhitespaceAndNewlines(system));
        out.push_back(m_end);
    }
    return out;
}

std::vector<int> LmChatFormat::userTurn(const QString& user) const
{
    std::vector<int> out;
    if (m_form == Form::chatML) {
        out.push_back(m_start);
        text(&out, QStringLiteral("user\n") + user);
        out.push_back(m_end);
        text(&out, QStringLiteral("\n"));
    } else {
        out.push_back(m_start);
        text(&out, QStringLiteral("user"));
        out.push_back(m_headerEnd);
        text(&out, QStringLiteral("\n\n") + Text::trimmedWhitespaceAndNewlines(user));
        out.push_back(m_end);
    }
    // For "Hi" in ChatML the whole turn is start, "user\nHi", end, newline, start, "assistant\n".
    const std::vector<int> reply = header(QStringLiteral("assistant"));
    out.insert(out.end(), reply.begin(), reply.end());
    return out;
}

std::vector<int> LmChatFormat::endOfReply() const
{
    // The session does not run the stop token it picked, so the end token is supplied here; ChatML
    // adds the newline that also follows its other messages.
    std::vector<int> out{m_end};
    if (m_form == Form::chatML) text(&out, QStringLiteral("\n"));
    return out;
}
