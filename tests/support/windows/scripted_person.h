#pragma once
// A person at the machine, as a test scripts one: at a moment of the virtual
// clock (milliseconds from when the step is given) they press a button of a
// stand-in's window by its caption ("&" ignored), press Return in a window or
// close one by its caption, through the window table as a click would.
// Steps run on the main thread as the clock reaches them, while the program
// under test pumps, sleeps or waits.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "platform/win_types.h"

class TTimer;

class TScriptedPerson {
public:
    TScriptedPerson();
    ~TScriptedPerson();
    TScriptedPerson(const TScriptedPerson&) = delete;
    TScriptedPerson& operator=(const TScriptedPerson&) = delete;

    // The first enabled, visible button of that caption in the front-most window that has one.
    TScriptedPerson& Press(const QString& Caption, DWORD At);
    TScriptedPerson& PressReturn(const QString& WindowCaption, DWORD At);
    TScriptedPerson& Close(const QString& WindowCaption, DWORD At);

    // "pressed <caption>" and the like for each step done; "missed <caption>"
    // for one that found nothing to act on.
    const QStringList& Record() const { return FRecord; }

private:
    std::vector<std::unique_ptr<TTimer>> FSteps;
    QStringList FRecord;

    void Add(DWORD At, std::function<void()> Step);
};
