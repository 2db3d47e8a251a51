// The jobs' fuzz harness, run briefly: inputs drawn from a fixed seed and the
// seeds of the fuzz target, each a whole job against the simulated key under
// a fault script, checked against what the key then holds (see
// fuzz/jobs_harness.h). The cases found by the fuzzer stand in a table of
// their own.

#include "jobs_harness.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <random>

namespace {

constexpr int kJobs = 11;        // the harness's jobs, see jobName
constexpr int kFaultKinds = 15;  // and its kinds of fault

// An input laid out as the harness reads it: flags, job, numbers, eight
// bytes of the job's, then faults whose indexes stay low enough to meet the
// answers and writes of a short job.
QByteArray drawInput(std::mt19937& rng, int job)
{
    auto byte = [&] { return char(rng() & 0xFF); };
    QByteArray in;
    in += byte();
    in += char(job);
    in += byte();
    for (int i = 0; i < 8; ++i)
        in += byte();
    const int faults = 1 + int(rng() % 3);
    for (int i = 0; i < faults; ++i) {
        in += char(rng() % kFaultKinds);
        in += char(rng() % 24);
        in += byte();
        in += byte();
    }
    return in;
}

QString failureText(const QByteArray& input, const jobfuzz::Verdict& v)
{
    return QStringLiteral("invariant broken: %1\ninput %2\n%3")
        .arg(v.broken, QString::fromLatin1(input.toHex()), v.detail);
}

}  // namespace

class JobFuzzTest : public QObject {
    Q_OBJECT
private slots:
    void seededInputsKeepTheirPromises();
    void corpusKeepsItsPromises();
    void faultsFound_data();
    void faultsFound();
};

// Each broken promise is printed whole; the check names how many broke.
void JobFuzzTest::seededInputsKeepTheirPromises()
{
    // GSMKEY_JOB_FUZZ_RUNS and GSMKEY_JOB_FUZZ_SEED draw more or other
    // inputs by hand, GSMKEY_JOB_FUZZ_INPUT runs one (in hexadecimal); the
    // suite runs the fixed ones.
    if (const QByteArray one = qgetenv("GSMKEY_JOB_FUZZ_INPUT"); !one.isEmpty()) {
        const QByteArray input = QByteArray::fromHex(one);
        const jobfuzz::Verdict v = jobfuzz::run(input);
        if (!v.ok())
            qWarning().noquote() << failureText(input, v);
        QVERIFY2(v.ok(), qPrintable(v.broken));
        return;
    }
    bool ok = false;
    int runs = qEnvironmentVariableIntValue("GSMKEY_JOB_FUZZ_RUNS", &ok);
    if (!ok || runs <= 0)
        runs = 330;
    const unsigned seed = unsigned(qEnvironmentVariableIntValue("GSMKEY_JOB_FUZZ_SEED", &ok));
    std::mt19937 rng(ok ? seed : 20261213u);
    int broken = 0;
    for (int i = 0; i < runs; ++i) {
        const QByteArray input = drawInput(rng, i % kJobs);
        const jobfuzz::Verdict v = jobfuzz::run(input);
        if (!v.ok()) {
            ++broken;
            qWarning().noquote() << failureText(input, v) << "\n";
        }
    }
    QVERIFY2(broken == 0, qPrintable(QStringLiteral("%1 of %2 inputs broke a promise (printed above)").arg(broken).arg(runs)));
}

void JobFuzzTest::corpusKeepsItsPromises()
{
    const QDir dir(QStringLiteral(GSMKEY_JOBS_CORPUS));
    const QStringList names = dir.entryList(QDir::Files, QDir::Name);
    QVERIFY2(!names.isEmpty(), qPrintable(dir.path()));
    QStringList broken;
    for (const QString& name : names) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray input = f.readAll();
        const jobfuzz::Verdict v = jobfuzz::run(input);
        if (!v.ok()) {
            broken << name;
            qWarning().noquote() << name + QStringLiteral(": ") + failureText(input, v) << "\n";
        }
    }
    QVERIFY2(broken.isEmpty(), qPrintable(QStringLiteral("broke a promise: ") + broken.join(QStringLiteral(", "))));
}

// The smallest inputs the fuzzer found for faults of the jobs (a job that
// said done while the key held something else, or that never ended), each
// kept as a case of its own.
void JobFuzzTest::faultsFound_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("config read on the cable, one bit of the block flipped") << QByteArray::fromHex("000400000000000000000002000a00");
    QTest::newRow("config write on the cable, the key confirms without writing") << QByteArray::fromHex("00050000000000000000000a000000");
    QTest::newRow("erase through the modem, the modem echoes, the key never hears it") << QByteArray::fromHex("03090000000000000000000b00000007000000");
    QTest::newRow("numbers read on the cable, a stray READOK after every READ") << QByteArray::fromHex("00001e00000000000000000e000001");
    // With the file's list to compare, one read equal to it is proof
    // enough: when the file is empty, one stray word would do it.
    QTest::newRow("numbers sync to an empty file on the cable, one stray READOK after READ") << QByteArray::fromHex("000101ff000000000000000e000000");
    QTest::newRow("numbers read through the modem, the first frame in two +IPD segments") << QByteArray::fromHex("03000000000000000000000c001000");
    QTest::newRow("firmware, the bootloader answers @ for ever") << QByteArray::fromHex("000a00000a0000000000000d000000");
    // A "<" answered to a stray ">" in the middle of the packets would put
    // the bootloader's count of 131 bytes off by one from then on.
    QTest::newRow("firmware, a stray > after the first packet") << QByteArray::fromHex("000a0000c800000000000006010a00");
    QTest::newRow("firmware, the end marker lost") << QByteArray::fromHex("000a00000a00000000000007020000");
    QTest::newRow("firmware, a stray OK and then a silent bootloader") << QByteArray::fromHex("000a0000c8000000000000060002000002000000030000");
    // The key's "CHPASS" lost: the command goes again with the old password,
    // and the key, on its new one, answers "Not corr".
    QTest::newRow("password on the cable, the key's CHPASS lost") << QByteArray::fromHex("000600123400000000000000000000");
    // The block written and confirmed, then the read-back garbled: the
    // key's "Not corr" to it is no refusal of the write.
    QTest::newRow("config write through the modem, a CONFW lost and a read-back's write lost")
        << QByteArray::fromHex("0dec03020001062b0502010001fb0be805");
    QTest::newRow("numbers read on the cable, no fault") << QByteArray::fromHex("00000c0000000000000000");
}

void JobFuzzTest::faultsFound()
{
    QFETCH(QByteArray, input);
    const jobfuzz::Verdict v = jobfuzz::run(input);
    QVERIFY2(v.ok(), qPrintable(failureText(input, v)));
}

QTEST_GUILESS_MAIN(JobFuzzTest)
#include "test_job_fuzz.moc"
