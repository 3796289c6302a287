#pragma once

#include <QString>

#include <memory>
#include <vector>

class BpeTokenizer;

// How a model expects a conversation laid out, as tokens: the ChatML form
// ("<|im_start|>role\n…<|im_end|>") or the Llama 3 header form
// ("<|start_header_id|>role<|end_header_id|>\n\n…<|eot_id|>"). Message texts never become
// control tokens.
class LmChatFormat {
public:
    enum class Form { chatML, llama3 };

    // The form of a model's chat template (its Jinja text, which is read, never run). Throws
    // LmError for any other template, or when the tokenizer lacks the form's control tokens.
    static LmChatFormat recognise(const QString& chatTemplate, std::shared_ptr<const BpeTokenizer> tokenizer);

    Form form() const { return m_form; }
    // The start of a conversation up to and with the system message.
    std::vector<int> opening(const QString& system) const;
    // A user message and the header of the reply that follows it.
    std::vector<int> userTurn(const QString& user) const;
    // What closes a reply before the next user message.
    std::vector<int> endOfReply() const;
    // The token that ends a reply in this form.
    int endOfTurn() const { return m_end; }

private:
    LmChatFormat(Form form, std::shared_ptr<const BpeTokenizer> tokenizer) : m_form(form), m_tokenizer(std::move(tokenizer)) {}
    void text(std::vector<int>* out, const QString& text) const;
    std::vector<int> header(const QString& role) const;

    Form m_form;
    std::shared_ptr<const BpeTokenizer> m_tokenizer;
    int m_start = -1;  // <|im_start|> or <|start_header_id|>
    int m_end = -1;    // <|im_end|> or <|eot_id|>
    int m_headerEnd = -1;
    int m_begin = -1;  // <|begin_of_text|>, when the tokenizer has it
};
