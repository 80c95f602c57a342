/*
 * Builds a complete scan engine on a fixture machine and turns its callbacks into one list of
 * events that a test can read after the run. A test fills Fixture(), calls Open once to create and
 * wire the shared objects, and then calls Run, which starts a session and serves it until the end
 * event has come and no thread is left. The handlers append to Events, and Items, Find and Kinds
 * read from that list. Nothing clears it, so the events of several runs pile up in order.
 */
#pragma once
// A scan engine on a fixture machine, with texts that name their items
// ("item 27"), its events recorded in order, and a session run on the
// virtual clock to its end.
#include <QStringList>
#include <memory>
#include <vector>

#include "foundation/fast_registry_cache.h"
#include "foundation/small_containers.h"
#include "hivescrub/hive_scrub_engine.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "hivescrub/registry_data_analyzer.h"
#include "hivescrub/registry_error_verificator.h"
#include "support/detected_machine.h"
#include "support/hivescrub/item_texts.h"
#include "support/run_session.h"

struct TRecordedEvent {
    QString Kind;  // "item", "terminate", "end", "progress"
    QString SessionID;
    QString Group;
    TRegistryErrorEx Item;
    // Their meaning depends on Kind: the module for "terminate", the error count and severity sum
    // for "end", and step, current and total for "progress". An "item" leaves them at 0.
    int A = 0, B = 0, C = 0;
};

class TSessionFixture {
public:
    explicit TSessionFixture(bool Win64 = true) : Machine(Win64), Is64(Win64) {}

    TMachineFixture& Fixture() { return Machine.Fixture(); }

    // Opens the machine and makes the shared objects and the engine at Safety.
    THiveScrubEngine& Open(TSafetySetting Safety = ssMostAggressive, int RunMode = 2) {
        Machine.Open();
        // The builder comes first because the analyzer, the verifier and the engine are all given
        // its raw pointer. Configure and Attach follow last, as both use Engine.
        Builder = std::make_unique<THiveScrubIgnoreListBuilder>(true);
        Builder->SetSafetySetting(Safety);
        Builder->BuildLists();
        Options.Windows64bits = Is64;
        Options.SafetySetting = Safety;
        Options.DateFormat = QStringLiteral("DD.MM.YYYY");
        Options.RunMode = RunMode;
        Analyzer = std::make_unique<TRegistryDataAnalyzer>();
        Analyzer->SetHSILB(Builder.get());
        Analyzer->SetOptions(Options);
        Verifier = std::make_unique<TRegistryErrorVerificator>(Builder.get());
        Engine = std::make_unique<THiveScrubEngine>(Verifier.get(), Analyzer.get(), Builder.get());
        Configure();
        Attach();
        return *Engine;
    }

    // SetSafetySettings, SetOptions and SetLang as a window calls them before Start.
    void Configure(TRegistryCache* Cache = nullptr) {
        // Reads the public Options and Abbrevation, so a test can change them and call this again
        // before the next Start.
        Engine->SetSafetySettings(Options.SafetySetting);
        Engine->SetOptions(Options, Abbrevation, QString(), Cache, nullptr, &AccessorCache, Analyzer.get());
        Engine->SetLang(ItemTexts());
    }

    void Attach() {
        // The handlers capture this, so the fixture must stay at its address once they are
        // attached.
        Engine->OnAddNewItem = [this](void*, const QString& Id, const QString& Group,
                                      const TRegistryErrorEx& Item) {
            TRecordedEvent e{"item", Id, Group, Item};
            Events.push_back(e);
        };
        Engine->OnTerminate = [this](void*, const QString& Id, int Module) {
            Events.push_back({"terminate", Id, QString(), {}, Module});
        };
        Engine->OnTerminateEx = [this](void*, const QString& Id, int RegErrors, int SeveritySum) {
            Events.push_back({"end", Id, QString(), {}, RegErrors, SeveritySum});
            // Run waits for this counter to rise.
            ++Ends;
        };
        Engine->OnProgressEvent = [this](void*, const QString& Id, int Step, int Cur, int All) {
            Events.push_back({"progress", Id, QString(), {}, Step, Cur, All});
        };
    }

    // Starts a session over Modules and serves it until its end (or LimitMs).
    bool Run(std::initializer_list<int> Modules, const QString& Id = QStringLiteral("S1"),
             qint64 LimitMs = 700000) {
        TIntList list;
        for (int m : Modules) list.add(m);
        // Taken before Start, so that an end reported during Start itself still counts, and ends
        // of earlier runs do not.
        const int before = Ends;
        Engine->Start(&list, Id);
        return RunSession([&] { return Ends > before && RunningThreadCount() == 0; }, LimitMs);
    }

    std::vector<TRegistryErrorEx> Items() const {
        std::vector<TRegistryErrorEx> items;
        for (const TRecordedEvent& e : Events)
            if (e.Kind == "item") items.push_back(e.Item);
        return items;
    }
    // The item of Key (and Entry, for a value), or nullptr.
    const TRecordedEvent* Find(const QString& Key, const QString& Entry = QString()) const {
        // A null Entry asks for a whole-key finding; an empty but non-null one asks for the value
        // with the empty name. Keys are compared without regard to case, value names exactly. The
        // pointer leads into Events and may dangle once another event is added.
        for (const TRecordedEvent& e : Events)
            if (e.Kind == "item" && e.Item.Key.compare(Key, Qt::CaseInsensitive) == 0 &&
                (Entry.isNull() ? e.Item.FullKey : (!e.Item.FullKey && e.Item.Entry == Entry)))
                return &e;
        return nullptr;
    }
    QStringList Kinds() const {
        QStringList kinds;
        for (const TRecordedEvent& e : Events) kinds << e.Kind;
        return kinds;
    }

    TDetectedMachine Machine;
    bool Is64 = true;
    int Abbrevation = 0;
    TScanOptions Options;
    TFastRegistryCache AccessorCache;
    // Members are destroyed in reverse order, so the engine goes before the verifier, analyzer and
    // builder whose raw pointers it holds.
    std::unique_ptr<THiveScrubIgnoreListBuilder> Builder;
    std::unique_ptr<TRegistryDataAnalyzer> Analyzer;
    std::unique_ptr<TRegistryErrorVerificator> Verifier;
    std::unique_ptr<THiveScrubEngine> Engine;
    std::vector<TRecordedEvent> Events;
    int Ends = 0;
};
