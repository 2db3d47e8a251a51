#include "options.h"

namespace sim {

namespace {
bool toInt(const QString& text, int min, int max, int& out)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < min || v > max)
        return false;
    out = v;
    return true;
}
} // namespace

QString helpText()
{
    return QStringLiteral(
        "Usage: gsm-key-simulator [options]\n"
        "Plays the far end of the configurator's serial line on a pseudo-terminal.\n"
        "Prints \"PTY <path>\" as its first line, then logs the traffic on stderr.\n"
        "Ends on SIGTERM, SIGINT, or when stdin closes. Commands on stdin:\n"
        "alarm (the key reports its sensor), drop (the modem loses the key's connection), quit.\n"
        "\n"
        "  --role device|modem|bootloader  what is on the line (default device)\n"
        "  --demo                 the key starts with demo numbers and settings\n"
        "  --link PATH            also create the symlink PATH to the pseudo-terminal\n"
        "  --ignore-stdin         leave stdin alone: no commands, no stop when it closes\n"
        "                         (for running in the background)\n"
        "  --capacity N           numbers the key can keep (default 200)\n"
        "  --fill N               the key starts with N generated numbers more\n"
        "  --corrupt-frame N      send number-list frame N (from 1) first with a wrong end marker\n"
        "  --modem-ip A.B.C.D     the modem's address (default 10.64.12.34)\n"
        "  --error-at PREFIX      the modem answers the first command starting with PREFIX\n"
        "                         with ERROR (may be repeated)\n"
        "  --connect-delay MS     from the call-in SMS to the key's connection (default 1500)\n"
        "  --drop-after MS        the key's connection drops this long after it came up\n"
        "  --no-gprs              the key answers the call-in SMS with \"No GPRS service\"\n"
        "  --fail-checksum N      the bootloader refuses the first N packets\n"
        "  --bootloader-version N the version byte after \"GC\" (default 2)\n"
        "  --prompt-interval MS   the bootloader's prompt period (default 500)\n"
        "  --image-out FILE       write the received firmware image to FILE\n"
        "  --reply-delay MS       quiet input before an answer goes out (default 30)\n"
        "  --gap MS               quiet between two answers (default 150)\n");
}

QString parseOptions(const QStringList& args, Options& out)
{
    Options o;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const auto value = [&](QString& v) -> bool {
            if (i + 1 >= args.size())
                return false;
            v = args[++i];
            return true;
        };
        const auto number = [&](int min, int max, int& v) -> bool {
            QString text;
            return value(text) && toInt(text, min, max, v);
        };
        QString text;
        if (a == QLatin1String("--role")) {
            if (!value(text))
                return QStringLiteral("--role needs a value");
            if (text == QLatin1String("device"))
                o.role = RoleKind::Device;
            else if (text == QLatin1String("modem"))
                o.role = RoleKind::Modem;
            else if (text == QLatin1String("bootloader"))
                o.role = RoleKind::Bootloader;
            else
                return QStringLiteral("unknown role \"%1\" (device, modem or bootloader)").arg(text);
        } else if (a == QLatin1String("--demo")) {
            o.demo = true;
        } else if (a == QLatin1String("--ignore-stdin")) {
            o.ignoreStdin = true;
        } else if (a == QLatin1String("--no-gprs")) {
            o.noGprs = true;
        } else if (a == QLatin1String("--link")) {
            if (!value(o.link) || o.link.isEmpty())
                return QStringLiteral("--link needs a path");
        } else if (a == QLatin1String("--image-out")) {
            if (!value(o.imageOut) || o.imageOut.isEmpty())
                return QStringLiteral("--image-out needs a file name");
        } else if (a == QLatin1String("--modem-ip")) {
            if (!value(o.modemIp) || o.modemIp.isEmpty() || o.modemIp.size() > 15)
                return QStringLiteral("--modem-ip needs an address of at most 15 characters");
        } else if (a == QLatin1String("--error-at")) {
            if (!value(text) || text.isEmpty())
                return QStringLiteral("--error-at needs a command prefix");
            o.errorAt << text.toUpper();
        } else if (a == QLatin1String("--fill")) {
            if (!number(0, 10000, o.fill))
                return QStringLiteral("--fill needs a number from 0 to 10000");
        } else if (a == QLatin1String("--capacity")) {
            if (!number(0, 10000, o.capacity))
                return QStringLiteral("--capacity needs a number from 0 to 10000");
        } else if (a == QLatin1String("--corrupt-frame")) {
            if (!number(0, 1000, o.corruptFrame))
                return QStringLiteral("--corrupt-frame needs a frame number");
        } else if (a == QLatin1String("--connect-delay")) {
            if (!number(0, 600000, o.connectDelayMs))
                return QStringLiteral("--connect-delay needs milliseconds");
        } else if (a == QLatin1String("--drop-after")) {
            if (!number(0, 86400000, o.dropAfterMs))
                return QStringLiteral("--drop-after needs milliseconds");
        } else if (a == QLatin1String("--fail-checksum")) {
            if (!number(0, 1000000, o.failChecksum))
                return QStringLiteral("--fail-checksum needs a count");
        } else if (a == QLatin1String("--bootloader-version")) {
            if (!number(0, 255, o.bootloaderVersion))
                return QStringLiteral("--bootloader-version needs a number from 0 to 255");
        } else if (a == QLatin1String("--prompt-interval")) {
            if (!number(10, 600000, o.promptIntervalMs))
                return QStringLiteral("--prompt-interval needs milliseconds (at least 10)");
        } else if (a == QLatin1String("--reply-delay")) {
            if (!number(0, 10000, o.replyDelayMs))
                return QStringLiteral("--reply-delay needs milliseconds");
        } else if (a == QLatin1String("--gap")) {
            if (!number(0, 10000, o.gapMs))
                return QStringLiteral("--gap needs milliseconds");
        } else {
            return QStringLiteral("unknown option \"%1\"").arg(a);
        }
    }
    out = o;
    return {};
}

} // namespace sim
