#pragma once

// The three tabs of the main window's detail column, in their order.
enum class DetailTab { files, dreams, ai };
