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
    // inputs by hand; the suite runs the fixed ones.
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

void JobFuzzTest::faultsFound_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("no fault: a read on the cable")
        << QByteArray::fromHex("00" "00" "0c" "0000000000000000");
}

void JobFuzzTest::faultsFound()
{
    QFETCH(QByteArray, input);
    const jobfuzz::Verdict v = jobfuzz::run(input);
    QVERIFY2(v.ok(), qPrintable(failureText(input, v)));
}

QTEST_GUILESS_MAIN(JobFuzzTest)
#include "test_job_fuzz.moc"
