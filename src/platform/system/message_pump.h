#pragma once
// The application's message loop, as far as long loops need it: handle the
// window messages that are waiting, then return.
class TMessagePump {
public:
    virtual ~TMessagePump() = default;
    virtual void ProcessMessages() = 0;
};

// Handles the pending events of the Qt application, when there is one and the
// caller is its thread.
class TQtMessagePump final : public TMessagePump {
public:
    void ProcessMessages() override;
};

// A pump that only counts how often it was asked, for tests.
class TCountingMessagePump final : public TMessagePump {
public:
    void ProcessMessages() override { ++FCount; }
    int Count() const { return FCount; }

private:
    int FCount = 0;
};

// The pump in use (the Qt one unless another was installed; the installed one
// stays owned by the caller, nullptr goes back to the Qt one).
TMessagePump& MessagePump();
void SetMessagePump(TMessagePump* Pump);
// Runs the threads' waiting Synchronize calls first (on the main thread), then the pump.
void ProcessMessages();
