/*
 * Lets long loops handle waiting events through a replaceable pump, after the threads' Synchronize
 * calls and the programs' turn.
 */
#include "platform/message_pump.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>

#include "platform/launcher.h"
#include "platform/threads.h"

void TQtMessagePump::ProcessMessages() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) QCoreApplication::processEvents();
}

static TQtMessagePump GQtPump;
static std::atomic<TMessagePump*> GPump{nullptr};

TMessagePump& MessagePump() {
    TMessagePump* pump = GPump.load(std::memory_order_acquire);
    return pump ? *pump : GQtPump;
}

void SetMessagePump(TMessagePump* Pump) {
    // Release pairs with the acquire in MessagePump, so a thread that sees the new pointer also
    // sees the pump fully built.
    GPump.store(Pump, std::memory_order_release);
}

void ProcessMessages() {
    CheckSynchronize();
    // The machine's own programs take their turn whenever the program pumps.
    RunProgramsTurn();
    MessagePump().ProcessMessages();
}
