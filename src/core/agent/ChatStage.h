#pragma once

// How far a running question has got: searching when it starts, thinking while the model reasons,
// answering once answer text arrives, idle when it has ended. Only the chat road sets it.
enum class ChatStage { idle, searching, thinking, answering };
