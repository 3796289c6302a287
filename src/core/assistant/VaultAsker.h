#pragma once

#include "engines/VaultAskerClient.h"

// The assistant: everything between a question and a model's answer, in namespace VaultAsker. The
// model calls it shares with the engines are declared in engines/VaultAskerClient.h.
