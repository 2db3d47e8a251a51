/*
 * Connects the fixture's engine to a simulated key, over the cable or through a modem's server,
 * then discards writes and log so each test starts clean. run starts a job and drives the line
 * until it finishes or the limit passes; the rest format the key's list and outcomes as text.
 */
#include "support/ops_world.h"

#include <QTest>

OpsWorld::OpsWorld(bool modem_, sim::Options options) : modem(modem_)
{
    // Role and connect delay are always set here, replacing what the caller put in options.
    options.role = modem ? sim::RoleKind::Modem : sim::RoleKind::Device;
    options.connectDelayMs = 200;
    line = std::make_unique<SimLine>(f, options);
    f.openPort();
    f.openPort();  // the probe
    // A missing answer only warns; construction goes on and the test's own checks decide.
    if (!line->runUntil([&] { return f->Link_state().answering; }, 5000))
        qWarning() << "nobody answered the probe";
    if (modem) {
        f.guard([&] { f->Connect(LinkSettings{QStringLiteral("89001234567"), QStringLiteral("9973"), QStringLiteral("2020")}); });
        if (!line->runUntil([&] { return f->Link_state().keyReady; }, 60000))
            qWarning() << "the key did not join the modem's server";
    }
    line->run(200);  // the modem's last words about the SMS
    f.takeWrites();
    f.takeLog();
}

bool OpsWorld::run(ops::KeyOperation& op, qint64 maxMs)
{
    op.start();
    return line->runUntil([&] { return op.isFinished(); }, maxMs);
}

QStringList OpsWorld::keyList()
{
    QStringList out;
    for (const sim::DeviceCore::Number& n : key().numbers())
        out << shown(n) + u'/' + QString::number(n.apartment);
    return out;
}

// Digits "9161234567" become "89161234567".
QString shown(const sim::DeviceCore::Number& n) { return u'8' + QString::fromLatin1(n.digits); }

const char* outcomeName(ops::Outcome outcome)
{
    switch (outcome) {
    case ops::Outcome::Done: return "Done";
    case ops::Outcome::Refused: return "Refused";
    case ops::Outcome::BadInput: return "BadInput";
    case ops::Outcome::NoAnswer: return "NoAnswer";
    case ops::Outcome::LinkLost: return "LinkLost";
    case ops::Outcome::Cancelled: return "Cancelled";
    case ops::Outcome::Differs: return "Differs";
    case ops::Outcome::NotSaved: return "NotSaved";
    case ops::Outcome::Declined: return "Declined";
    }
    return "?";
}
