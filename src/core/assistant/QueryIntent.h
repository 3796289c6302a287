#pragma once

// What a question is about, which decides how it is answered.
enum class QueryIntent {
    system,  // the assistant or the application itself: answered from the self-description
    casual,  // greetings, thanks, small talk, renaming the assistant: answered without retrieval
    vault,   // everything else: a question about the workspace
};
