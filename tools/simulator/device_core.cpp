/*
 * Keeps the key's settings block, number list and APN, and turns each incoming command into the
 * answers the key sends back. textCommand, remotePayload and smsCommand parse the text and
 * dispatch to private handlers, which change the stored state and return Answers. A list read is a
 * small state machine: listStart builds every frame at once, and each R_OK or RFAIL advances or
 * repeats frameIndex_ until READOK ends it. Options can make the key confirm changes it does not
 * make, damage bytes or break frames. Handlers record what happened as notes, which takeNotes
 * hands over and clears.
 */
#include "device_core.h"

#include "config_block.h"

namespace sim {

bool allDigits(const QByteArray& text)
{
    // Empty text is refused first, so a true result means at least one digit.
    if (text.isEmpty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

namespace {
// The line without the bytes that end it on the wire (CR, LF, Ctrl-Z) and
// without line feeds left over in front of it.
QByteArray stripLine(QByteArray line)
{
    // Trailing CR, LF and Ctrl-Z are stripped in any order and number: "ERASE 9973\r\n\x1A"
    // becomes "ERASE 9973".
    while (!line.isEmpty() && (line.back() == '\r' || line.back() == '\n' || line.back() == '\x1A'))
        line.chop(1);
    // Only CR and LF are stripped at the front; a leading Ctrl-Z stays and makes the line
    // unrecognised.
    while (!line.isEmpty() && (line.front() == '\n' || line.front() == '\r'))
        line.remove(0, 1);
    return line;
}

// The stored form of a telephone number: without its first digit (the
// configurator shows "8" in front again), at most 10 digits.
QByteArray storedDigits(const QByteArray& number) { return number.mid(1, frame::DigitsSize); }

// The five numbers are already in stored form, ten digits without the leading one.
QList<DeviceCore::Number> demoNumbers()
{
    const struct {
        const char* number;
        std::uint16_t apartment;
    } demo[] = {
        {"9161234567", 12}, {"9031112233", 45}, {"9264445566", 7}, {"9057778899", 128}, {"9998887766", 300},
    };
    QList<DeviceCore::Number> list;
    for (const auto& d : demo)
        list << DeviceCore::Number{QByteArray(d.number), d.apartment};
    return list;
}
} // namespace

DeviceCore::DeviceCore(const Options& options)
    : options_(options)
    , block_(options.demo ? demoBlock() : factoryBlock())
    , numbers_(options.demo ? demoNumbers() : QList<Number>{})
    , apn_(options.demo ? QByteArrayLiteral("internet.tele2.ru") : QByteArray())
    , lieRng_(options.seed + 2)
{
    // Start numbers are appended after any demo numbers; their digits are cut to 10 and the
    // apartment is cast to 16 bits.
    for (const StartNumber& n : options_.numbers)
        numbers_ << Number{n.digits.left(frame::DigitsSize), std::uint16_t(n.apartment)};
    // Filler i is 9000000000 + 7919 * i with apartment i % 999 + 1, so i = 2 gives 9000015838,
    // apartment 3, and apartments stay within 1 to 999.
    for (int i = 0; i < options_.fill; ++i)
        numbers_ << Number{QByteArray::number(9000000000LL + i * 7919LL), std::uint16_t(i % 999 + 1)};
    // Resizing drops entries from the end, so filler numbers go first, then start numbers, before
    // any demo number.
    if (numbers_.size() > options_.capacity)
        numbers_.resize(options_.capacity);
}

namespace {
// The fleet key's fill and numbers replace those of the shared options, so the delegated
// constructor builds this key's own list.
Options keyOptions(Options options, const FleetKey& key)
{
    options.fill = key.fill;
    options.numbers = key.numbers;
    return options;
}
} // namespace

DeviceCore::DeviceCore(const Options& options, const FleetKey& key)
    : DeviceCore(keyOptions(options, key))
{
    // Password and device number are written after the delegated constructor has built the block,
    // so they override demo or factory values.
    writeLe16(block_, block::Password, key.password);
    writeLe16(block_, block::DeviceNumber, key.deviceNumber);
    // The list was already cut to the capacity, so this can only lower it; a new number then gets
    // FULL, while updating an existing number's apartment still succeeds.
    if (key.full)
        options_.capacity = int(numbers_.size());
}

bool DeviceCore::lies(const char* what)
{
    // With lieShare at zero or below, the generator is not drawn at all; otherwise each call draws
    // once, so lieShare 0.25 confirms about a quarter of changes without making them.
    if (options_.lieShare <= 0 || std::uniform_real_distribution<double>(0.0, 1.0)(lieRng_) >= options_.lieShare)
        return false;
    note(QStringLiteral("%1 confirmed without doing it (fault)").arg(QLatin1String(what)));
    return true;
}

std::uint16_t DeviceCore::password() const { return readLe16(block_, block::Password); }

bool DeviceCore::passwordMatches(const QByteArray& text) const
{
    // At most five digits keep toUInt far from overflow; leading zeros are allowed, so "09973"
    // matches 9973.
    if (!allDigits(text) || text.size() > 5)
        return false;
    const unsigned value = text.toUInt();
    // Five digits can reach 99999, so values above 65535 are refused here.
    return value <= 0xFFFF && value == password();
}

QByteArray DeviceCore::stateText() const
{
    QByteArray out = "password " + QByteArray::number(password()) + '\n';
    // The stored block is shown, never the damaged copy readConfig may send.
    out += "block " + block_.toHex() + '\n';
    out += "apn " + apn_ + '\n';
    out += "numbers " + QByteArray::number(numbers_.size()) + '\n';
    for (const Number& n : numbers_)
        out += n.digits + ' ' + QByteArray::number(n.apartment) + '\n';
    return out;
}

DeviceCore::Answer DeviceCore::identify()
{
    note(QStringLiteral("identification asked"));
    return {reply::Ident};
}

DeviceCore::Answers DeviceCore::readConfig(QByteArrayView passwordBytes)
{
    // The two password bytes are little-endian, as in the block itself; the caller must supply
    // both.
    const std::uint16_t given = readLe16(passwordBytes, 0);
    if (given != password()) {
        note(QStringLiteral("settings read refused: password %1").arg(given));
        return {{reply::WrongPassword}};
    }
    note(QStringLiteral("settings read"));
    QByteArray block = block_;
    // corruptConfig counts how many settings answers go out damaged, starting with the first.
    if (configDamaged_ < options_.corruptConfig) {
        // One byte flipped on the way, at another place each time: the
        // answer has no checksum that would show it.
        const int at = (configDamaged_ * 23 + 7) % block::Size;
        // Offsets run 7, 30, 53, 16 for the first four damaged answers; XOR 0x04 flips one bit in
        // the copy only, block_ is unchanged.
        block[at] = char(block[at] ^ 0x04);
        ++configDamaged_;
        note(QStringLiteral("settings answer sent with byte %1 damaged (fault)").arg(at));
    }
    return {{QByteArrayLiteral("CONFR") + block}};
}

DeviceCore::Answers DeviceCore::writeConfig(QByteArrayView block)
{
    // The password is taken from the incoming block itself, so a write can never change the
    // password: the new block must carry the current one.
    const std::uint16_t given = readLe16(block, block::Password);
    if (given != password()) {
        note(QStringLiteral("settings write refused: the block carries password %1").arg(given));
        return {{reply::WrongPassword}};
    }
    // The lie is decided only after the password check, so a wrong password is always refused.
    if (lies("settings write"))
        return {{reply::Written}};
    // block must hold at least 60 bytes; anything after them is ignored.
    block_ = block.first(block::Size).toByteArray();
    note(QStringLiteral("settings written"));
    return {{reply::Written}};
}

DeviceCore::Answers DeviceCore::textCommand(QByteArray raw, Via via)
{
    // Lines that are empty once stripped get no answer at all.
    const QByteArray line = stripLine(std::move(raw));
    if (line.isEmpty())
        return {};
    if (via == Via::Remote) {
        // Over the modem: no password, no blank after the command word.
        if (line == "R_OK" || line == "RFAIL")
            return listAck(line == "R_OK");
        if (line == "READ")
            return startList();
        if (line == "ERASE")
            return erase();
        if (line.startsWith("CHPASS ")) {
            const QList<QByteArray> w = line.split(' ');
            if (w.size() == 3)
                return changePassword(w[1], w[2]);
        } else if (line.startsWith("ADD")) {
            // The digits follow the command word directly, "ADD8916123456712"; a blank after ADD
            // makes the digits fail allDigits.
            return add(line.mid(3));
        } else if (line.startsWith("DEL")) {
            return remove(line.mid(3));
        }
        note(QStringLiteral("not understood: \"%1\"").arg(QString::fromLatin1(line)));
        return {};
    }

    if (line.startsWith("AT")) {
        // The configurator puts the modem's send command in front of its
        // list acknowledgements even on the cable; the key skips it.
        return {};
    }
    // The line is not empty here, so w[0] always exists; words are split on single blanks.
    const QList<QByteArray> w = line.split(' ');
    const QByteArray& word = w[0];
    if (word == "R_OK" || word == "RFAIL")
        return listAck(word == "R_OK");
    if (word == "CONFC") {
        note(QStringLiteral("configurator said goodbye"));
        return {};
    }
    if (word == "CHPASS" && w.size() == 3)
        return changePassword(w[1], w[2]);
    // The APN text may itself hold blanks, so the rest of the line after "APN " is passed whole
    // rather than the split words.
    if (word == "APN" && w.size() >= 3)
        return changeApn(line.mid(4));
    // ADD and DEL need a password and an argument, ERASE and READ only a password: "READ 9973" is
    // known, "READ" alone is not.
    const bool known = (word == "ADD" || word == "DEL") ? w.size() == 3 : (word == "ERASE" || word == "READ") && w.size() == 2;
    if (!known) {
        note(QStringLiteral("not understood: \"%1\"").arg(QString::fromLatin1(line)));
        return {};
    }
    // The form is checked before the password, so a malformed command gets no answer while a
    // well-formed one with a wrong password gets "Not corr".
    if (!passwordMatches(w[1])) {
        note(QStringLiteral("%1 refused: wrong password").arg(QString::fromLatin1(word)));
        return {{reply::WrongPassword}};
    }
    if (word == "ADD")
        return add(w[2]);
    if (word == "DEL")
        return remove(w[2]);
    if (word == "ERASE")
        return erase();
    // Only READ is left at this point.
    return startList();
}

DeviceCore::Answers DeviceCore::remotePayload(QByteArray payload)
{
    // "CONFR" needs the two password bytes after its five letters; a shorter payload reaches
    // textCommand and is only noted as not understood.
    if (payload.startsWith("CONFR") && payload.size() >= 7)
        return readConfig(QByteArrayView(payload).sliced(5, 2));
    // "CONFW" needs 65 bytes; bytes after the block are ignored.
    if (payload.startsWith("CONFW") && payload.size() >= 5 + block::Size)
        return writeConfig(QByteArrayView(payload).sliced(5, block::Size));
    return textCommand(std::move(payload), Via::Remote);
}

DeviceCore::Answers DeviceCore::smsCommand(const QByteArray& text)
{
    const QByteArray line = stripLine(text);
    // Only the APN command is accepted by SMS; it carries its password like the cable form.
    if (line.startsWith("APN "))
        return changeApn(line.mid(4));
    note(QStringLiteral("SMS not understood: \"%1\"").arg(QString::fromLatin1(line)));
    return {};
}

DeviceCore::Answers DeviceCore::alarm()
{
    note(QStringLiteral("sensor alarm"));
    return {{reply::Alarm}};
}

DeviceCore::CallIn DeviceCore::parseCallIn(const QByteArray& text) const
{
    CallIn c;
    const QList<QByteArray> w = stripLine(text).split(' ');
    // Exactly three words are required, so a password or address containing a blank makes the text
    // invalid.
    if (w.size() != 3 || w[0] != "ONLINE")
        return c;
    const int colon = w[2].lastIndexOf(':');
    // The last colon separates the port; a colon at position 0 means an empty address and is
    // refused. "ONLINE 9973 host:5000" gives address "host", port 5000.
    if (colon <= 0 || !allDigits(w[2].mid(colon + 1)))
        return c;
    // The form alone makes it valid; a wrong password is reported through passwordOk, not by
    // refusing the text.
    c.valid = true;
    c.passwordOk = passwordMatches(w[1]);
    c.address = w[2].left(colon);
    c.port = w[2].mid(colon + 1).toInt();
    return c;
}

DeviceCore::Answers DeviceCore::add(const QByteArray& text)
{
    // The configurator sends the number and the apartment run together: the
    // number is the first 11 digits, the apartment what follows.
    if (!allDigits(text) || text.size() < 2 || text.size() > 16) {
        note(QStringLiteral("ADD not understood: \"%1\"").arg(QString::fromLatin1(text)));
        return {};
    }
    // "8916123456712" splits into number "89161234567" and apartment "12", stored as "9161234567"
    // with apartment 12; with 11 digits or fewer the apartment is 0.
    const QByteArray number = text.left(11);
    const QByteArray rest = text.mid(11);
    const unsigned apartment = rest.isEmpty() ? 0 : rest.toUInt();
    // Up to five apartment digits fit the length limit, so 99999 is possible and is refused here
    // without any answer.
    if (apartment > 0xFFFF) {
        note(QStringLiteral("ADD refused: apartment %1").arg(QString::fromLatin1(rest)));
        return {};
    }
    const Number entry{storedDigits(number), std::uint16_t(apartment)};
    // The lie is decided before the duplicate check and only while the list has room, so a lying
    // ADD of a known number leaves its old apartment.
    if (numbers_.size() < options_.capacity && lies("ADD"))
        return {{reply::Added}};
    // Entries are matched on stored digits, so two numbers differing only in their first digit are
    // the same entry.
    for (Number& n : numbers_) {
        if (n.digits == entry.digits) {
            n.apartment = entry.apartment;
            note(QStringLiteral("number %1 already there, apartment now %2").arg(QString::fromLatin1(number)).arg(apartment));
            return {{reply::Added}};
        }
    }
    if (numbers_.size() >= options_.capacity) {
        note(QStringLiteral("number %1 refused: the list is full").arg(QString::fromLatin1(number)));
        return {{reply::Full}};
    }
    numbers_ << entry;
    note(QStringLiteral("number %1 added, apartment %2 (%3 in the list)")
             .arg(QString::fromLatin1(number))
             .arg(apartment)
             .arg(numbers_.size()));
    return {{reply::Added}};
}

DeviceCore::Answers DeviceCore::remove(const QByteArray& text)
{
    if (!allDigits(text) || text.size() < 2 || text.size() > 11) {
        note(QStringLiteral("DEL not understood: \"%1\"").arg(QString::fromLatin1(text)));
        return {};
    }
    // The first digit is dropped as for ADD, so "89161234567" finds the stored "9161234567".
    const QByteArray digits = storedDigits(text);
    for (qsizetype i = 0; i < numbers_.size(); ++i) {
        if (numbers_[i].digits == digits) {
            // The lie is only drawn for a number that is present, so a missing number is always
            // answered "ne naiden".
            if (lies("DEL"))
                return {{reply::Deleted}};
            numbers_.removeAt(i);
            note(QStringLiteral("number %1 deleted").arg(QString::fromLatin1(text)));
            return {{reply::Deleted}};
        }
    }
    note(QStringLiteral("number %1 not in the list").arg(QString::fromLatin1(text)));
    return {{reply::NotFound}};
}

DeviceCore::Answers DeviceCore::erase()
{
    if (lies("ERASE"))
        return {{reply::Erased}};
    numbers_.clear();
    // Any list transfer under way ends here, so a later R_OK is only noted as having no list.
    frameIndex_ = -1;
    note(QStringLiteral("all numbers erased"));
    return {{reply::Erased}};
}

QList<QByteArray> DeviceCore::listFrames(const QList<Number>& numbers)
{
    QList<QByteArray> frames;
    // Frames take 21 records each: 45 numbers give frames of 21, 21 and 3 records, and only the
    // third is of kind 'E'. An empty list gives no frames.
    for (qsizetype first = 0; first < numbers.size(); first += frame::MaxRecords) {
        const qsizetype count = std::min<qsizetype>(frame::MaxRecords, numbers.size() - first);
        const bool last = first + count == numbers.size();
        QByteArray f(1, last ? frame::LastKind : frame::MoreKind);
        for (qsizetype i = first; i < first + count; ++i) {
            QByteArray digits = numbers[i].digits.left(frame::DigitsSize);
            // Short numbers are padded with zero bytes to the fixed ten-byte field, so every
            // record is 12 bytes.
            digits.append(frame::DigitsSize - digits.size(), '\0');
            f += digits;
            f += char(numbers[i].apartment >> 8);
            f += char(numbers[i].apartment & 0xFF);
        }
        f += frame::EndMarker;
        frames << f;
    }
    return frames;
}

DeviceCore::Answers DeviceCore::startList()
{
    Answers answers = listStart();
    if (options_.strayReadok) {
        // The end of an earlier read, so late that it lands after this READ.
        note(QStringLiteral("a late READOK goes out before the list (fault)"));
        // Prepended even when the list is empty, which then answers READOK twice.
        answers.prepend({reply::ListEnd});
    }
    return answers;
}

DeviceCore::Answers DeviceCore::listStart()
{
    // Frames are rebuilt from the current list on every READ, so a repeated READ restarts at the
    // first frame.
    frames_ = listFrames(numbers_);
    if (frames_.isEmpty()) {
        frameIndex_ = -1;
        note(QStringLiteral("number list asked: empty"));
        return {{reply::ListEnd}};
    }
    if (options_.endlessList) {
        // A key whose list never ends: no frame says it is the last one.
        for (QByteArray& f : frames_)
            f[0] = frame::MoreKind;
    }
    frameIndex_ = 0;
    // corruptFrame counts from 1; a value of 0 or beyond the frame count breaks no frame.
    corruptPending_ = options_.corruptFrame > 0 && options_.corruptFrame <= frames_.size();
    note(QStringLiteral("number list asked: %1 numbers in %2 frames").arg(numbers_.size()).arg(frames_.size()));
    return currentFrame();
}

DeviceCore::Answers DeviceCore::currentFrame()
{
    // A copy is broken, not the stored frame, and corruptPending_ is cleared, so a repeat after
    // RFAIL goes out intact.
    QByteArray f = frames_[frameIndex_];
    if (corruptPending_ && frameIndex_ == options_.corruptFrame - 1) {
        corruptPending_ = false;
        f.back() = '#';
        note(QStringLiteral("frame %1 sent with a broken end marker (fault)").arg(frameIndex_ + 1));
    }
    const bool last = frameIndex_ + 1 == frames_.size() && !options_.endlessList;
    if (last && options_.readok == Options::Readok::WithFrame)
        return {{f, true, true}, {reply::ListEnd}};
    return {{f, true}};
}

DeviceCore::Answers DeviceCore::listAck(bool ok)
{
    if (frameIndex_ < 0) {
        note(QStringLiteral("%1 without a list under way").arg(ok ? "R_OK" : "RFAIL"));
        return {};
    }
    if (!ok) {
        note(QStringLiteral("frame %1 refused, sending it again").arg(frameIndex_ + 1));
        // RFAIL leaves frameIndex_ unchanged, so the same frame is sent again as often as it is
        // refused.
        return {currentFrame()};
    }
    if (++frameIndex_ >= frames_.size()) {
        if (options_.endlessList) {
            // An endless list wraps back to the first frame and never reaches READOK.
            frameIndex_ = 0;
            return currentFrame();
        }
        frameIndex_ = -1;
        note(QStringLiteral("number list sent"));
        switch (options_.readok) {
        case Options::Readok::AfterAck: return {{reply::ListEnd}};
        // The late READOK carries readokLateMs as its delay, so it goes out that long after the
        // others.
        case Options::Readok::Late: return {{reply::ListEnd, false, false, options_.readokLateMs}};
        case Options::Readok::WithFrame: return {};  // it went with the last frame
        }
        return {};
    }
    return currentFrame();
}

DeviceCore::Answers DeviceCore::changePassword(const QByteArray& oldText, const QByteArray& newText)
{
    if (!passwordMatches(oldText)) {
        note(QStringLiteral("password change refused: wrong password"));
        return {{reply::WrongPassword}};
    }
    // toUInt only runs on up to five checked digits; both refusals answer "Not corr" like a wrong
    // old password.
    if (!allDigits(newText) || newText.size() > 5 || newText.toUInt() > 0xFFFF) {
        note(QStringLiteral("password change refused: \"%1\" is no password").arg(QString::fromLatin1(newText)));
        return {{reply::WrongPassword}};
    }
    if (lies("CHPASS"))
        return {{reply::PasswordChanged}};
    // The password lives in the block, so a later CONFR shows the new one and CONFW must carry it.
    writeLe16(block_, block::Password, std::uint16_t(newText.toUInt()));
    note(QStringLiteral("password changed to %1").arg(password()));
    return {{reply::PasswordChanged}};
}

DeviceCore::Answers DeviceCore::changeApn(const QByteArray& rest)
{
    // rest: <password> "<apn>"#   (the apn may itself be apn","user","password)
    const int blank = rest.indexOf(' ');
    const int open = rest.indexOf('"');
    const int close = rest.lastIndexOf('"');
    // For 9973 "internet","u","p"# the blank is at 4, the first quote at 5 and the last quote
    // before '#', so the inner quotes stay in the APN; anything after '#' is ignored.
    if (blank < 0 || open != blank + 1 || close <= open || !rest.mid(close + 1).startsWith('#')) {
        note(QStringLiteral("APN not understood: \"%1\"").arg(QString::fromLatin1(rest)));
        return {};
    }
    // The password is everything before the first blank.
    if (!passwordMatches(rest.left(blank))) {
        note(QStringLiteral("APN change refused: wrong password"));
        return {{reply::WrongPassword}};
    }
    apn_ = rest.mid(open + 1, close - open - 1);
    note(QStringLiteral("APN now \"%1\"").arg(QString::fromLatin1(apn_)));
    return {{reply::ApnChanged}};
}

} // namespace sim
