#include "foundation/rng_utils.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <array>
#include <cstdint>
#include <mutex>
#include <random>

#include "platform/clock.h"

int RNG_UTILS_RAND_SEED = 0;

namespace {
// The general generator (numbers below a bound) and the byte generator, which
// takes its seed from the 44 bytes of the start-up values.
std::mutex GRngLock;
std::mt19937 GRunTimeGenerator;
std::mt19937 GByteGenerator;

// Under the lock.
int RunTimeRandom(int Range) {
    return std::uniform_int_distribution<int>(0, Range - 1)(GRunTimeGenerator);
}
std::int32_t RandomByte() {
    return std::int32_t(GByteGenerator() & 0xFF);
}

std::int32_t Wrap32(qint64 Value) {
    return std::int32_t(std::uint32_t(std::uint64_t(Value)));
}
std::uint32_t Abs32(std::int32_t Value) {
    return Value < 0 ? 0u - std::uint32_t(Value) : std::uint32_t(Value);
}

std::array<std::int32_t, 11> ProgramValues() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    QScreen* screen = app ? QGuiApplication::primaryScreen() : nullptr;
    QStyle* style = app ? QApplication::style() : nullptr;
    return {
        0,  // no window handle of the application itself
        std::int32_t(app ? sizeof(QApplication) : 0),
        style ? style->styleHint(QStyle::SH_ToolTip_WakeUpDelay) : 0,
        std::int32_t(QCoreApplication::applicationFilePath().size()),
        0,  // no table of screen cursors
        screen ? screen->geometry().height() : 0,
        std::int32_t(qHash(quintptr(screen))),
        std::int32_t(Abs32(std::int32_t(GetTickCount()))),
        app ? std::int32_t(QApplication::topLevelWidgets().size()) : 0,
        screen ? screen->virtualGeometry().width() : 0,
        0,  // no data modules
    };
}

// Under the lock.
std::int32_t GetRand(int MinVal, int MaxVal, int SubSeed) {
    const qint64 m = RunTimeRandom(1000) + 2 * (qint64(Abs32(MaxVal)) + 1);
    qint64 r = RandomByte();
    for (int k = 1; k <= 5; ++k) {
        const qint64 sum = r + qint64(k) * RandomByte() + RNG_UTILS_RAND_SEED + k + MinVal + MaxVal +
                           SubSeed + RunTimeRandom(1000);
        r = Wrap32(sum) % m;
    }
    return std::int32_t(r);
}

// The candidate of one attempt; any value outside MinVal..MaxVal sends the caller on to the next.
qint64 Candidate(int MinVal, int MaxVal, int Attempt) {
    std::int32_t x = GetRand(MinVal, MaxVal, Attempt);
    if (MaxVal < 0) x = Wrap32(qint64(x) - GetRand(MinVal, MaxVal, Attempt));
    if (qint64(MaxVal) - MinVal == 1) return x % 2 != 0 ? MaxVal : MinVal;
    if (MinVal == 0) return x % (qint64(MaxVal) + 1);
    qint64 divisor = qAbs(qint64(MaxVal) + 1);
    // MaxVal = -1 would divide by zero; the width of the range serves instead.
    if (divisor == 0) divisor = qint64(MaxVal) - MinVal + 1;
    return x % divisor + (Attempt % 2 == 0 ? MinVal : 0);
}
}  // namespace

void InitalizeRNG() {
    std::lock_guard lock(GRngLock);
    try {
        GRunTimeGenerator.seed(std::uint32_t(PlatformNow().toMSecsSinceEpoch()) ^ GetTickCount());
        std::array<std::int32_t, 11> values = ProgramValues();
        for (auto& value : values) value = Wrap32(qint64(value) + RunTimeRandom(10000));
        std::seed_seq seed(values.begin(), values.end());
        GByteGenerator.seed(seed);
        std::uint32_t mixed = 0;
        for (std::int32_t value : values) mixed ^= Abs32(value);
        RNG_UTILS_RAND_SEED = std::int32_t(mixed);
    } catch (...) {
        // A generator that could not be seeded keeps working with the seed it had.
    }
}

int CreateRandomNumber(int MinVal, int MaxVal) {
    if (MaxVal <= MinVal) return MinVal;
    std::lock_guard lock(GRngLock);
    for (int attempt = 0; attempt <= 1000; ++attempt) {
        const qint64 value = Candidate(MinVal, MaxVal, attempt);
        if (value >= MinVal && value <= MaxVal) return int(value);
    }
    return MinVal;
}

QString CreateRandomTextData(int Pituus) {
    static const QString Alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRTUVWXYZ");
    QString text;
    if (Pituus <= 0) return text;
    text.reserve(Pituus);
    while (text.size() < Pituus) text += Alphabet[CreateRandomNumber(1, 100) % 50];
    return text;
}
