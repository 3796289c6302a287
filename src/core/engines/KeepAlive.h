#pragma once

#include <QCoro/QCoroTask>

#include <memory>

// Runs `task` to its end while `owner` stays alive: work a button started still finishes (and
// saves) after the view that showed the owner is gone. The returned task may be dropped.
template <class Owner>
QCoro::Task<void> keepAlive(std::shared_ptr<Owner> owner, QCoro::Task<void> task)
{
    co_await std::move(task);
    owner.reset();
}
