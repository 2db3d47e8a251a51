// A whole window session against the simulated key on the window's line and
// its fake clock, as the user sees it: Connect, a read of the configuration,
// Disconnect (twice), closing the window. What the session shows (the log, the status panels, which of
// Connect and Disconnect are enabled) and what goes out on the line is kept
// line by line, in order: the transcript below is the window's behaviour,
// and any change to how the window starts these operations must leave it as
// it is.

#include "support/form_fixture.h"
#include "support/sim_line.h"

#include <QAction>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// Follows a window step by step of the simulated line and writes down, at
// each step, what changed: new log lines ("log: ..."), the status panels
// ("status N: ..."), the link buttons ("Connect on/off"), and what the
// window wrote ("> ..."), in that order within a step.
class SessionRecorder {
public:
    explicit SessionRecorder(FormFixture& f) : f_(f) { sample(); }

    void sample()
    {
        for (const QByteArray& w : f_.takeWrites())
            lines_ << QStringLiteral("> ") + printable(w);
        for (const QString& l : f_.takeLog())
            lines_ << QStringLiteral("log: ") + l;
        for (int panel : {1, 2}) {
            const QString text = f_->StatusText(panel);
            if (text != panels_[panel]) {
                panels_[panel] = text;
                lines_ << QStringLiteral("status %1: %2").arg(panel).arg(text);
            }
        }
        const QList<QPair<QString, QToolButton*>> buttons{{QStringLiteral("Connect"), f_.widget<QToolButton>("Connect")},
                                                          {QStringLiteral("Disconnect"), f_.widget<QToolButton>("Disconnect")}};
        for (int i = 0; i < buttons.size(); ++i) {
            const bool on = buttons[i].second->isEnabled();
            if (on != enabled_[i]) {
                enabled_[i] = on;
                lines_ << buttons[i].first + (on ? QStringLiteral(" on") : QStringLiteral(" off"));
            }
        }
    }
    QStringList take() { return std::exchange(lines_, {}); }

private:
    static QString printable(const QByteArray& bytes)
    {
        QString out;
        for (char c : bytes) {
            const auto u = static_cast<unsigned char>(c);
            if (c == '\r')
                out += QStringLiteral("\\r");
            else if (c == '\n')
                out += QStringLiteral("\\n");
            else if (u < 0x20 || u >= 0x7F)
                out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
            else
                out += QLatin1Char(c);
        }
        return out;
    }

    FormFixture& f_;
    QStringList lines_;
    QString panels_[3];
    bool enabled_[2] = {true, true};
};

// The window, its line to the simulated key on the cable or behind a modem,
// and the recorder sampling at every step of the line.
struct Session {
    explicit Session(bool modem)
    {
        sim::Options options;
        options.role = modem ? sim::RoleKind::Modem : sim::RoleKind::Device;
        options.connectDelayMs = 200;
        line = std::make_unique<SimLine>(f.engine(), f.line(), f.clockMs, options);
        recorder = std::make_unique<SessionRecorder>(f);
    }
    // Steps the line until done() holds, sampling at every step.
    bool runUntil(const std::function<bool()>& done, qint64 maxMs)
    {
        return line->runUntil([&] {
            recorder->sample();
            return done();
        }, maxMs);
    }
    void run(qint64 ms)
    {
        runUntil([] { return false; }, ms);
    }

    FormFixture f;
    std::unique_ptr<SimLine> line;
    std::unique_ptr<SessionRecorder> recorder;
};

}  // namespace

class WindowSessionTest : public QObject {
    Q_OBJECT
private slots:
    void connectReadDisconnect_data();
    void connectReadDisconnect();
};

void WindowSessionTest::connectReadDisconnect_data()
{
    QTest::addColumn<bool>("modem");
    QTest::addColumn<QStringList>("transcript");
    // On the cable the polling finds the key and it is ready at once:
    // Connect only says so, and Disconnect says goodbye to the key.
    QTest::newRow("on the cable") << false << QStringList{
        "-- polling",
        "Connect off",
        "Disconnect off",
        "status 1: COM1",
        "status 2: Порт COM1 открыт",
        "> AT\\r",
        "> CONFO",
        "status 2: Поиск...",
        "log: Соединение установлено",
        "status 2: Coeдинение установлено: \"Велтора\"",
        "Connect on",
        "Disconnect on",
        "-- Connect",
        "log: Соединение уже установлено",
        "-- read",
        "> CONFR",
        "> \\xf5&",
        "log: Идет чтение конфигурации. Ждите...",
        "log: Конфигурация считана",
        "-- Disconnect",
        "> CONFC\\r",
        "-- Disconnect again",
        "log: Установите соединение",
        "-- close",
        "> CONFC\\r"};
    // Behind a modem, Connect brings the modem's server up and calls the
    // key in; Disconnect tears the server down.
    QTest::newRow("through the modem") << true << QStringList{
        "-- polling",
        "Connect off",
        "Disconnect off",
        "status 1: COM1",
        "status 2: Порт COM1 открыт",
        "> AT\\r",
        "> CONFO",
        "status 2: Поиск...",
        "status 2: Coeдинение установлено: модем",
        "Connect on",
        "Disconnect on",
        "-- Connect",
        "> AT\\r",
        "> ATE0\\r",
        "> AT+CGATT=1\\r",
        "log: Идет запуск сервера. Ждите...",
        "> AT+CIPCSGP=1,\"internet.tele2.ru\"\\r",
        "> AT+CNMI=2,2,2,0,0\\r",
        "> AT+CIPHEAD=1\\r",
        "> AT+CGDCONT=1,\"IP\",\"internet.tele2.ru\"\\r",
        "> AT+CMGF=1\\r",
        "> AT+CIPSERVER=1,2020\\r",
        "> AT+CIFSR\\r",
        "log: Сервер запущен",
        "> AT\\r",
        "> AT+CMGS=\"89001234567\"\\r",
        // The SMS text goes out 100 ms after its command, the read's bytes
        // 50 ms after theirs: later than the log line written at once.
        "log: Идет соединение с устройством. Ждите...",
        "> ONLINE 9973 10.64.12.34:2020\\x1a\\r",
        "log: Соединение установлено",
        "-- read",
        "> AT+CIPSEND=7\\r",
        "log: Идет чтение конфигурации. Ждите...",
        "> CONFR",
        "> \\xf5&",
        "log: Конфигурация считана",
        "-- Disconnect",
        "> AT\\r",
        "> AT\\r",
        "> AT+CIPCLOSE\\r",
        "> AT+CIPSHUT\\r",
        "> AT+CGATT=0\\r",
        "log: Устройство разъединено",
        "log: Сервер остановлен",
        "-- Disconnect again",
        "log: Установите соединение",
        "-- close",
        "> AT+CIPCLOSE\\r",
        "> AT+CIPSHUT\\r",
        "> AT+CGATT=0\\r"};
}

void WindowSessionTest::connectReadDisconnect()
{
    QFETCH(bool, modem);
    QFETCH(QStringList, transcript);
    Session s(modem);
    FormFixture& f = s.f;
    QStringList seen;

    // The polling opens the port and finds who answers.
    f.openPort();
    s.recorder->sample();
    f.openPort();
    QVERIFY(s.runUntil([&] { return f.engine().Link_state().answering; }, 5000));
    f.openPort();
    s.run(200);
    seen << QStringLiteral("-- polling") << s.recorder->take();

    f.widget<QLineEdit>("Number_device")->setText(QStringLiteral("89001234567"));
    f.widget<QToolButton>("Connect")->click();
    QVERIFY(s.runUntil([&] { return f.engine().Link_state().keyReady; }, 60000));
    s.run(1000);
    seen << QStringLiteral("-- Connect") << s.recorder->take();

    f.widget<QAction>("N6")->trigger();
    QVERIFY(s.runUntil([&] { return !f->Button_job_running(); }, 10000));
    s.run(200);
    seen << QStringLiteral("-- read") << s.recorder->take();

    f.widget<QToolButton>("Disconnect")->click();
    s.run(10000);
    seen << QStringLiteral("-- Disconnect") << s.recorder->take();

    // Nothing left to end.
    f.widget<QToolButton>("Disconnect")->click();
    s.run(1000);
    seen << QStringLiteral("-- Disconnect again") << s.recorder->take();

    // Closing says goodbye and lets go of the port.
    f->close();
    s.recorder->sample();
    seen << QStringLiteral("-- close") << s.recorder->take();

    if (transcript != seen)
        qWarning().noquote() << "\n" + seen.join(QLatin1Char('\n'));
    QCOMPARE(seen, transcript);
}

QTEST_MAIN(WindowSessionTest)
#include "test_window_session.moc"
