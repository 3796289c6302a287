#pragma once

#include <QString>

// A connection test that got an answer.
struct LLMTestResult {
    QString reply;   // the model's trimmed answer to the ping
    QString model;   // the model that answered
    bool switched = false;  // the answering model differs from the tested settings' model

    bool operator==(const LLMTestResult&) const = default;
};
