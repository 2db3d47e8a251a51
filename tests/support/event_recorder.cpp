/*
 * Turns each signal of an engine's event object into a text entry appended to a caller's list, so
 * tests can compare events and their order as strings. replyName names a reply word, and
 * recordEvents connects one lambda per signal that writes "event:", the signal's name and its
 * arguments after colons.
 */
#include "support/event_recorder.h"

#include "engine/engine_core.h"

QString replyName(KeyReply reply)
{
    switch (reply) {
    case KeyReply::ListDone: return QStringLiteral("ListDone");
    case KeyReply::Alarm: return QStringLiteral("Alarm");
    case KeyReply::Added: return QStringLiteral("Added");
    case KeyReply::Full: return QStringLiteral("Full");
    case KeyReply::Deleted: return QStringLiteral("Deleted");
    case KeyReply::NotFound: return QStringLiteral("NotFound");
    case KeyReply::Erased: return QStringLiteral("Erased");
    case KeyReply::WrongPassword: return QStringLiteral("WrongPassword");
    case KeyReply::PasswordChanged: return QStringLiteral("PasswordChanged");
    case KeyReply::ApnChanged: return QStringLiteral("ApnChanged");
    case KeyReply::TimeSet: return QStringLiteral("TimeSet");
    case KeyReply::Disconnected: return QStringLiteral("Disconnected");
    case KeyReply::NoGprs: return QStringLiteral("NoGprs");
    case KeyReply::CannotConnect: return QStringLiteral("CannotConnect");
    case KeyReply::Busy: return QStringLiteral("Busy");
    case KeyReply::ConfigWritten: return QStringLiteral("ConfigWritten");
    }
    // Reached only for a value that matches none of the cases above, such as one cast from an
    // integer.
    return QStringLiteral("?");
}

void recordEvents(EngineCore& engine, QStringList& entries)
{
    // Every connection uses the event object as its context, so it ends when that object is
    // destroyed; until then the list must stay alive, since only its address is captured.
    KeyEvents* e = engine.Events;
    QStringList* out = &entries;
    // Makes a slot that appends "event:" plus the name; only the pointer to name is kept, which
    // holds for the string literals passed below.
    auto plain = [out](const char* name) { return [out, name] { *out << QStringLiteral("event:") + QLatin1String(name); }; };
    // A word an SMS carried names its sender: "event:reply:NoGprs:89001234567".
    QObject::connect(e, &KeyEvents::replyWord, e, [out](KeyReply r, const QString& sender) {
        *out << QStringLiteral("event:reply:") + replyName(r) + (sender.isEmpty() ? QString() : u':' + sender);
    });
    // Each record becomes "number/apartment", joined by commas, with ":last" on the final frame:
    // 89001234567 in flat 12 and 89161234567 in flat 3, last true, give
    // "event:frame:89001234567/12,89161234567/3:last"; an empty list gives "event:frame:".
    QObject::connect(e, &KeyEvents::numberFrame, e, [out](const QList<KeyNumber>& records, bool last) {
        QStringList shown;
        for (const KeyNumber& n : records)
            shown << n.number + u'/' + QString::number(n.apartment);
        *out << QStringLiteral("event:frame:%1%2").arg(shown.join(u','), last ? QStringLiteral(":last") : QString());
    });
    QObject::connect(e, &KeyEvents::numberFrameRejected, e, plain("frameRejected"));
    // The block is written as lowercase hex, two digits per byte: bytes 0x01 0xAB give
    // "event:config:01ab".
    QObject::connect(e, &KeyEvents::configBlock, e, [out](const QByteArray& block) {
        *out << QStringLiteral("event:config:") + QString::fromLatin1(block.toHex());
    });
    QObject::connect(e, &KeyEvents::configCutShort, e, plain("configCutShort"));
    QObject::connect(e, &KeyEvents::configUnanswered, e, plain("configUnanswered"));
    QObject::connect(e, &KeyEvents::identified, e, plain("identified"));
    QObject::connect(e, &KeyEvents::modemAnswered, e, plain("modemAnswered"));
    QObject::connect(e, &KeyEvents::remoteConnected, e, plain("remoteConnected"));
    QObject::connect(e, &KeyEvents::connectionClosed, e, plain("connectionClosed"));
    QObject::connect(e, &KeyEvents::portLost, e, plain("portLost"));
    QObject::connect(e, &KeyEvents::serverStarted, e, plain("serverStarted"));
    QObject::connect(e, &KeyEvents::serverFailed, e, plain("serverFailed"));
    QObject::connect(e, &KeyEvents::serverStopped, e, plain("serverStopped"));
    QObject::connect(e, &KeyEvents::modemSilent, e, plain("modemSilent"));
    QObject::connect(e, &KeyEvents::keyCallFailed, e, plain("keyCallFailed"));
    QObject::connect(e, &KeyEvents::smsRefused, e, plain("smsRefused"));
    QObject::connect(e, &KeyEvents::bootPrompt, e, plain("bootPrompt"));
    QObject::connect(e, &KeyEvents::bootloaderFound, e,
                     [out](int version) { *out << QStringLiteral("event:bootloader:%1").arg(version); });
    // Accepted over size: 256 of 1024 gives "event:firmware:256/1024".
    QObject::connect(e, &KeyEvents::firmwareProgress, e, [out](std::uint32_t accepted, std::uint32_t size) {
        *out << QStringLiteral("event:firmware:%1/%2").arg(accepted).arg(size);
    });
    QObject::connect(e, &KeyEvents::firmwareDone, e, plain("firmwareDone"));
    // The reason is appended as is, so an empty reason leaves the entry ending in a colon.
    QObject::connect(e, &KeyEvents::firmwareStopped, e,
                     [out](const QString& reason) { *out << QStringLiteral("event:firmwareStopped:") + reason; });
    QObject::connect(e, &KeyEvents::firmwareBlockRefused, e,
                     [out](std::uint32_t block) { *out << QStringLiteral("event:firmwareBlockRefused:%1").arg(block); });
}
