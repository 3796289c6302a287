/*
 * Hands a chat question to the vault assistant by moving the request's fields one by one into a
 * single VaultAsker::ask call and returning the result it awaits.
 */
#include "agent/AskRequest.h"

#include "assistant/VaultAsker.h"
#include "tagging/PlivetLexicon.h"

QCoro::Task<AskResult> AskRequests::askVault(AskRequest request, CancelToken cancel)
{
    // Named locals only: the road takes everything by value.
    QCoro::Task<AskResult> road = VaultAsker::ask(
        std::move(request.question), std::move(request.files), std::move(request.workspaceRoot), request.language,
        std::move(request.settings), std::move(request.lexicon), std::move(request.focusFiles),
        std::move(request.history), request.deep, std::move(request.onDelta), std::move(request.onThink),
        std::move(cancel));
    // The moved-from request is not read again after the call above.
    AskResult result = co_await road;
    co_return result;
}
