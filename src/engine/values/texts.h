/*
 * Holds only QString constants in namespace texts, each an inline variable, so every file that
 * includes the header shares one object. Many of them are fragments rather than sentences. Some
 * are lowercase reasons that fit the %N of a template after a colon. Others start with ", ", ": "
 * or a space so they can be appended as they stand. Still others are sets of noun and verb forms
 * that ru::count and ru::plural pick from by count. A few constants are built from others, which
 * ties their order here.
 */
#pragma once
// Every text the user reads, in one place: log lines, job results, questions,
// status lines and the command-line tool's messages. Each is a constant named
// for what it says; a text with "%1" gets its values with .arg() where it is
// used, and counts take their word forms through ru::count there too.
// Bytes sent to the key or the modem are not here: they are commands, not texts.

#include <QString>

namespace texts {

// ---- Link and port: opening the port, finding the key, the link's state ----
inline const QString kLinkBroken = QStringLiteral("Соединение прервано");
inline const QString kPortDisconnected = QStringLiteral("Порт %1 отключен");
// Unlike kPortDisconnected, it has no port name and is lowercase, so it reads as the tail of a
// line that already names the port or follows a colon.
inline const QString kPortLowerDisconnected = QStringLiteral("порт отключен");
inline const QString kPortName = QStringLiteral("Порт %1");
// In this group %1 takes the port's name; kPortName is the bare form of it.
inline const QString kPortOpened = QStringLiteral("Порт %1 открыт");
inline const QString kPortBusy = QStringLiteral("Порт %1 занят");
inline const QString kNoSuchPort = QStringLiteral("Порт %1: нет такого порта");
inline const QString kNotSerialPort = QStringLiteral("Порт %1: это не последовательный порт");
inline const QString kPortAccessDenied = QStringLiteral("Порт %1: нет прав на доступ");
inline const QString kPortWontOpen = QStringLiteral("Порт %1 не открывается");
// %1 takes the port. "$USER" stays as plain text for the user's shell to expand when the command
// is pasted. QString::arg leaves it alone, since it holds no %-number.
inline const QString kPortDialoutHint = QStringLiteral("Нет прав на доступ к порту %1: добавьте пользователя в группу dialout "
                                                        "(sudo usermod -aG dialout $USER) и войдите в систему заново");
// %2 is a duration after "за", which takes the accusative. That is why kSecondOne below is
// "секунду", giving "за 1 секунду" and "за 5 секунд".
inline const QString kNobodyAnsweredOnPort = QStringLiteral("На порту %1 никто не ответил за %2");
// These three refusals come from a port that answers as the wrong device. Each names what answered
// first and, after "а не", what was looked for.
inline const QString kBootloaderNotKeyOnPort = QStringLiteral("На порту %1 отвечает загрузчик, а не ключ");
inline const QString kModemNotKeyOnPort = QStringLiteral("На порту %1 отвечает модем, а не ключ");
inline const QString kKeyNotModemOnPort = QStringLiteral("На порту %1 отвечает ключ, а не модем");
inline const QString kNoModemOnPort = QStringLiteral("На порту %1 нет модема");
inline const QString kConnectFirst = QStringLiteral("Установите соединение");
// Both start with a Latin "Coe", the way the key's users have always seen them.
inline const QString kLinkedDevice = QStringLiteral("Coeдинение установлено: \"Велтора\"");
inline const QString kLinkedModem = QStringLiteral("Coeдинение установлено: модем");
// It is spelled with a Cyrillic "С", unlike kLinkedDevice and kLinkedModem, so it never compares
// equal to them even where the three look alike on screen.
inline const QString kConnectionEstablished = QStringLiteral("Соединение установлено");
inline const QString kStrangerRefused = QStringLiteral("Соединение отклонено: этот ключ не вызывался");
inline const QString kAlreadyConnected = QStringLiteral("Соединение уже установлено");
inline const QString kConnectionInProgress = QStringLiteral("Соединение в процессе установки");
inline const QString kWaitingForBootloader = QStringLiteral("Ожидается соединение с загрузчиком...");
inline const QString kSearching = QStringLiteral("Поиск...");
inline const QString kOtherPageChosen = QStringLiteral("выбрана другая страница");
inline const QString kEnterDeviceNumber = QStringLiteral("Введите номер устройства");
// %1 is the length limit in characters; the genitive plural "символов" is fixed in the text, not
// chosen by count.
inline const QString kCommandTooLong = QStringLiteral("Команда не отправлена: длиннее %1 символов");
// Word forms of a duration in seconds: "1 секунду", "2 секунды", "5 секунд";
// a fraction takes the genitive singular: "2,5 секунды".
inline const QString kSecondOne = QStringLiteral("секунду");
// These are accusative forms for ru::count, which puts its own single space between the number and
// the word.
inline const QString kSecondFew = QStringLiteral("секунды");
inline const QString kSecondMany = QStringLiteral("секунд");
// It begins with a space, unlike the three forms above, because ru::count adds its own space and a
// fraction is written without ru::count.
inline const QString kSecondsAfterFraction = QStringLiteral(" секунды");

// ---- Modem: the server, the call to the device, the modem's own replies ----
inline const QString kServerWontStart = QStringLiteral("Не удается запустить сервер");
// The "Идет ... Ждите..." lines here and in the next group carry no %-number, so they are used as
// they stand, without .arg().
inline const QString kStartingServer = QStringLiteral("Идет запуск сервера. Ждите...");
inline const QString kServerStarted = QStringLiteral("Сервер запущен");
inline const QString kServerStopped = QStringLiteral("Сервер остановлен");
inline const QString kConnectingToDevice = QStringLiteral("Идет соединение с устройством. Ждите...");
inline const QString kModemSilentServerNotStopped = QStringLiteral("Модем не отвечает: сервер не остановлен");
// %1 names what the modem was sent and %2 the time waited, a duration in the accusative forms
// above.
inline const QString kModemDidNotAnswer = QStringLiteral("Модем не ответил на %1 за %2");
// Only one value here: %1 is the time waited after "за".
inline const QString kModemSilentAtStop = QStringLiteral("Модем не ответил за %1: остальные команды завершения отправлены без ожидания ответа");
inline const QString kModemSilent = QStringLiteral("Модем не отвечает");
inline const QString kCannotCallDevice = QStringLiteral("Не удалось вызвать устройство");
// These are two outcomes of the same SMS: the modem reported a network error, or no confirmation
// came within %1.
inline const QString kSmsRefused = QStringLiteral("Модем не отправил SMS ключу (ошибка сети)");
inline const QString kSmsNotConfirmed = QStringLiteral("Модем не подтвердил отправку SMS ключу за %1");

// ---- Key commands and replies: what runs, what the key answered ----
inline const QString kKeySilentCommandResent = QStringLiteral("Ключ не ответил, команда отправлена еще раз");
inline const QString kKeySilent = QStringLiteral("Ключ не отвечает");
inline const QString kKeyReplyIncompleteResent = QStringLiteral("Ответ ключа неполный, команда отправлена еще раз");
// %1 is a duration, as in "за 5 секунд". The line reports that commands go on without the
// end-of-list confirmation.
inline const QString kListEndNotConfirmed = QStringLiteral("Ключ не подтвердил конец списка за %1, команды отправляются дальше");
inline const QString kReadingConfig = QStringLiteral("Идет чтение конфигурации. Ждите...");
inline const QString kWritingConfig = QStringLiteral("Идет запись конфигурации. Ждите...");
inline const QString kChangingApn = QStringLiteral("Идет смена APN. Ждите...");
inline const QString kChangingPassword = QStringLiteral("Идет смена пароля. Ждите...");
inline const QString kAddingNumber = QStringLiteral("Идет добавление номера. Ждите...");
inline const QString kDeletingNumber = QStringLiteral("Идет удаление номера. Ждите...");
inline const QString kErasingNumbers = QStringLiteral("Идет стирание номеров. Ждите...");
inline const QString kReadingNumbers = QStringLiteral("Идет чтение номеров. Ждите...");
// The lines the key's reply words are logged as.
inline const QString kNumbersReadDone = QStringLiteral("Чтение номеров завершено");
inline const QString kAlarmTriggered = QStringLiteral("Сработал датчик охраны");
inline const QString kNumberAdded = QStringLiteral("Номер добавлен");
inline const QString kNumberNotAddedFull = QStringLiteral("Номер не добавлен. Нет свободного места");
inline const QString kNumberDeleted = QStringLiteral("Номер удален");
inline const QString kNumberNotFound = QStringLiteral("Номер не найден");
inline const QString kNumbersDeleted = QStringLiteral("Номера удалены");
inline const QString kWrongPassword = QStringLiteral("Пароль не верный");
inline const QString kPasswordChanged = QStringLiteral("Пароль изменен");
inline const QString kApnChanged = QStringLiteral("APN сменен");
inline const QString kTimeChanged = QStringLiteral("Время работы изменено");
inline const QString kDeviceDisconnected = QStringLiteral("Устройство разъединено");
inline const QString kNoGprs = QStringLiteral("GPRS сервис не доступен");
inline const QString kDeviceCannotConnect = QStringLiteral("Устройству не удается установить соединение");
inline const QString kDeviceBusy = QStringLiteral("Устройство занято");
inline const QString kConfigWritten = QStringLiteral("Конфигурация записана");

// ---- Number list: reading it, checking numbers, comparing with a file ----
inline const QString kReadCount = QStringLiteral("Считано %1");
// The not-read lines name their reason after a colon. kNumbersNotRead in the window group has the
// same opening, with the reason left to append.
inline const QString kNumbersNotReadKeySilent = QStringLiteral("Номера не считаны: ключ не ответил");
inline const QString kNumbersNotReadListEndless = QStringLiteral("Номера не считаны: список не кончается");
// %1 is a count with its word, as in kReadCount: ru::count(21, kNumberOne, kNumberFew,
// kNumberMany) gives "21 номер".
inline const QString kListCheckReadCount = QStringLiteral("Проверка списка: считано %1");
inline const QString kListReadShortRereading = QStringLiteral("Список считан не до конца, номера считываются еще раз");
// %1 counts reads in the kRead forms. ru::count(3, kReadOne, kReadFew, kReadMany) is "3 чтения",
// which makes "Номера не считаны: 3 чтения списка не совпали".
inline const QString kNumbersNotReadReadsDiffer = QStringLiteral("Номера не считаны: %1 списка не совпали");
inline const QString kListRereadToCheck = QStringLiteral("Список считывается еще раз для проверки");
inline const QString kListReadsDifferRereading = QStringLiteral("Чтения списка не совпали, номера считываются еще раз");
// phone::problemText returns this for Problem::Empty; the next two serve BadCharacter and
// WrongLength.
inline const QString kNumberMissing = QStringLiteral("Номер не указан");
// What a telephone number may hold, as the log and gsm-key say it.
inline const QString kNumberMayHold = QStringLiteral("только цифры, пробелы, скобки, дефисы и \"+7\" в начале");
// Built from kNumberMayHold by concatenation. Inline variables defined in one header are
// initialized in their order here, so kNumberMayHold has to stay above this line.
inline const QString kNumberBadChars = QStringLiteral("Номер может содержать ") + kNumberMayHold;
inline const QString kNumberMustBe11Digits = QStringLiteral("Номер должен состоять из 11 цифр");
// This is the apartment suffix: %1 is the apartment number, which KeyNumber holds as 0 when none
// was given.
inline const QString kApartmentNumber = QStringLiteral("кв. %1");
// %1 is the number and %2 what the key holds. %3 has room for a place phrase such as kInFile or
// kInBackup, and %4 for the value found there.
inline const QString kNumberInKeyVs = QStringLiteral("Номер %1: в ключе %2, %3 %4");
// It has a leading space so it can be appended straight after another text.
inline const QString kStoredMoreThanOnce = QStringLiteral(" (в ключе записан не один раз)");
// These are the reasons for Unsent::Short and Unsent::Repeat as unsentRecords assigns them; either
// fits the %1 of kRecordNotSent.
inline const QString kNumberShorterThan11 = QStringLiteral("Номер короче 11 цифр");
inline const QString kNumberRepeated = QStringLiteral("Номер записан еще раз");
// It takes four values: the reason, what comes before "запись", and the two that sit around "кв.".
// The singular "не передается" is fixed in the text.
inline const QString kRecordNotSent = QStringLiteral("%1: %2 запись %3 кв. %4: не передается");
inline const QString kInKey = QStringLiteral("в ключе");
inline const QString kKeyWillHold = QStringLiteral("В ключе будет %1 %2, %3 %4");
// Starts with ", " because it is appended to another line rather than standing alone.
inline const QString kApartmentChangesFor = QStringLiteral(", изменится квартира у %1");
// %1 is the number and %2 its apartment.
inline const QString kDeletingNumberApartment = QStringLiteral("Удаляется %1 кв. %2");
// %1 is how many more items follow those listed, as in "и еще 3".
inline const QString kAndMore = QStringLiteral("и еще %1");
// Word forms for counts of numbers, records, reads and digits.
inline const QString kNumberOne = QStringLiteral("номер");
// Each group gives its forms in ru::plural's order: one, few, many. So 1, 2 and 5 take "номер",
// "номера" and "номеров", and 11 to 14 take the many form.
inline const QString kNumberFew = QStringLiteral("номера");
inline const QString kNumberMany = QStringLiteral("номеров");
inline const QString kRecordOne = QStringLiteral("запись");
inline const QString kRecordFew = QStringLiteral("записи");
inline const QString kRecordMany = QStringLiteral("записей");
inline const QString kReadOne = QStringLiteral("чтение");
inline const QString kReadFew = QStringLiteral("чтения");
inline const QString kReadMany = QStringLiteral("чтений");
// The digit forms count the digits of a number, as in kDigitsNeed11: ru::count(10, kDigitOne,
// kDigitFew, kDigitMany) is "10 цифр".
inline const QString kDigitOne = QStringLiteral("цифра");
inline const QString kDigitFew = QStringLiteral("цифры");
inline const QString kDigitMany = QStringLiteral("цифр");
// The verb forms come in two. The One form agrees with a single noun, and the Many form is the
// neuter used with any other count, as in "5 номеров удалено".
inline const QString kDeletedOne = QStringLiteral("удален");
inline const QString kDeletedMany = QStringLiteral("удалено");
inline const QString kAddedOne = QStringLiteral("добавлен");
inline const QString kAddedMany = QStringLiteral("добавлено");
// These agree with the kRecord forms: "1 запись не передается", "5 записей не передаются".
inline const QString kNotSentOne = QStringLiteral("не передается");
inline const QString kNotSentMany = QStringLiteral("не передаются");
// Capitalised so they can open a line, as the %1 at the start of kDidNotFitInKey: "Не поместился в
// ключ ...".
inline const QString kDidNotFitOne = QStringLiteral("Не поместился");
inline const QString kDidNotFitMany = QStringLiteral("Не поместились");
// Feminine "выполнена" agrees with "команда": "1 команда выполнена", "5 команд выполнено".
inline const QString kDoneOne = QStringLiteral("выполнена");
inline const QString kDoneMany = QStringLiteral("выполнено");
inline const QString kCommandOne = QStringLiteral("команда");
inline const QString kCommandFew = QStringLiteral("команды");
inline const QString kCommandMany = QStringLiteral("команд");

// ---- Configuration: the 60-byte block and its settings as text ----
inline const QString kConfigNotRead = QStringLiteral("Блок конфигурации не считан");
// %1 fits a setting name from the kSetting list below, %2 the key's value, and %3 %4 a place
// phrase with the other value, as in kNumberInKeyVs.
inline const QString kSettingInKeyVs = QStringLiteral("%1: в ключе %2, %3 %4");
// Since "0x" is part of the text, %2 and %4 take bare hexadecimal digits; %1 is a byte position
// within the 60-byte block.
inline const QString kConfigByteInKeyVs = QStringLiteral("Блок конфигурации, байт %1: в ключе 0x%2, %3 0x%4");
inline const QString kConfigNotReadReplyIncomplete = QStringLiteral("Конфигурация не считана: ответ ключа неполный");
inline const QString kConfigNotReadKeySilent = QStringLiteral("Конфигурация не считана: ключ не ответил");
// 60 is the size of the block that conf::encode and conf::decode work on, and the size
// kConfigFileNot60Bytes holds a file to.
inline const QString kConfigMustBe60Bytes = QStringLiteral("Блок конфигурации должен занимать 60 байт");
inline const QString kConfigRead = QStringLiteral("Конфигурация считана");
// %1 counts reads as in kNumbersNotReadReadsDiffer, for example "3 чтения".
inline const QString kConfigNotReadReadsDiffer = QStringLiteral("Конфигурация не считана: %1 не совпали");
inline const QString kConfigRereadToCheck = QStringLiteral("Конфигурация считывается еще раз для проверки");
inline const QString kConfigReadsDifferRereading = QStringLiteral("Чтения конфигурации не совпали, конфигурация считывается еще раз");
inline const QString kConfigMatchesFile = QStringLiteral("Конфигурация в ключе совпадает с файлом");
inline const QString kConfigDiffersFromFile = QStringLiteral("Конфигурация в ключе отличается от файла");
inline const QString kConfigWrittenNotChecked = QStringLiteral("Конфигурация записана, но не проверена");
// A lowercase fragment: "в нём" refers to the file and %1 is its size with a byte word, as in 1
// байт, 2 байта, 61 байт.
inline const QString kConfigFileNot60Bytes = QStringLiteral("в нём %1, а файл конфигурации занимает ровно 60 байт");
// Words for a setting whose value is yes or no.
inline const QString kYes = QStringLiteral("да");
inline const QString kNo = QStringLiteral("нет");
// Shows a raw value that none of the texts below names; conf::Fields lets relayMode hold values
// outside 0..3, which pass through unchanged.
inline const QString kUnknownValue = QStringLiteral("неизвестный (%1)");
// Four relay texts for relayMode's four values 0..3; the four input texts below match inputMode's
// 0..3 in the same way.
inline const QString kRelayOff = QStringLiteral("Выключить");
inline const QString kRelayOn = QStringLiteral("Включить");
inline const QString kRelayInvert = QStringLiteral("Инвертировать");
inline const QString kRelayPulse = QStringLiteral("Импульс");
inline const QString kInputTogglePulse = QStringLiteral("Смена режима ОХРАНА/НАБЛЮДЕНИЕ - импульс");
inline const QString kInputLevel = QStringLiteral("Активный уровень - ОХРАНА, неактивный - НАБЛЮДЕНИЕ");
inline const QString kInputPulseOrTouchMemory = QStringLiteral("Переход в режим ОХРАНА - импульс или touch memory, в режим НАБЛЮДЕНИЕ - touch memory");
inline const QString kInputToggleTouchMemory = QStringLiteral("Смена режима ОХРАНА/НАБЛЮДЕНИЕ - touch memory");
// The three pulse captions name the train of pulse, pause and repetitions that conf::encode leaves
// as it is. The rest match fields of conf::Fields or bits of its options byte.
inline const QString kSettingPassword = QStringLiteral("Пароль");
inline const QString kSettingCallsFromAny = QStringLiteral("Звонки с любого номера");
inline const QString kSettingSmsFirstOnly = QStringLiteral("СМС только с первого номера");
inline const QString kSettingRingReply = QStringLiteral("Ответ звонком");
inline const QString kSettingGuardMode = QStringLiteral("Режим охраны");
inline const QString kSettingInputInverted = QStringLiteral("Инверсия входа датчика");
inline const QString kSettingRelayMode = QStringLiteral("Режим реле");
inline const QString kSettingPulseLength = QStringLiteral("Длительность импульса");
inline const QString kSettingPauseAfterPulse = QStringLiteral("Пауза после импульса");
inline const QString kSettingPulseCount = QStringLiteral("Число импульсов");
inline const QString kSettingDisarmTime = QStringLiteral("Время снятия с охраны");
inline const QString kSettingArmTime = QStringLiteral("Время постановки на охрану");
inline const QString kSettingRearmTime = QStringLiteral("Время перепостановки");
inline const QString kSettingInputMode = QStringLiteral("Режим входа");
inline const QString kSettingGuardNumber = QStringLiteral("Номер охраны");
// %1 tells apart the five codes of conf::Fields::keys.
inline const QString kSettingKey = QStringLiteral("Ключ %1");
// Device numbers are 16-bit, as conf::Fields::deviceNumber holds them, hence the 0..65535 in
// kFleetDeviceNumberBad.
inline const QString kSettingDeviceNumber = QStringLiteral("Номер устройства");
// These are the units as conf::Fields keeps them: seconds for the arm and disarm delays and
// minutes for the rearm time. The pulse is in milliseconds, as kPulseTooLong counts it.
inline const QString kUnitMs = QStringLiteral("мс");
inline const QString kUnitS = QStringLiteral("с");
inline const QString kUnitMin = QStringLiteral("мин");
// One word serves as both the one and the many form: 1 байт, 2 байта, 60 байт, 21 байт.
inline const QString kByteOneOrMany = QStringLiteral("байт");
inline const QString kByteFew = QStringLiteral("байта");

// ---- Firmware: the image file, the bootloader, programming ----
inline const QString kBadFirmwareImage = QStringLiteral("Некорректный файл прошивки");
// This is the sentence form; kFirmwareIsText in the command-line group also names the file and
// says that it holds text.
inline const QString kNotFirmwareFile = QStringLiteral("Это не файл прошивки");
// Starts with a Latin "Coe", like the key's own link line.
inline const QString kBootloaderFound = QStringLiteral("Coeдинение установлено: Загрузчик v.");
// The sentence-case twin of kConfigFileNotFirmware, which is the lowercase fragment of the same
// words.
inline const QString kConfigNotFirmware = QStringLiteral("Это файл конфигурации, а не прошивки");
inline const QString kFirmwareFileEmpty = QStringLiteral("Файл прошивки пуст");
// %1 is a byte limit, which firmware::MaxImageSize sets at 15360 (120 blocks of 128 bytes). "байт"
// is also the form ru::plural gives for 15360.
inline const QString kFirmwareFileTooBig = QStringLiteral("Файл прошивки больше %1 байт");
inline const QString kProgramming = QStringLiteral("Идет программирование. Ждите...");
// These lowercase reasons fit the %1 of kProgrammingAborted, as in "Программирование прервано:
// загрузчик не отвечает".
inline const QString kBootloaderSilent = QStringLiteral("загрузчик не отвечает");
inline const QString kPortWriteError = QStringLiteral("ошибка записи в порт");
inline const QString kFirmwareReadError = QStringLiteral("ошибка чтения файла прошивки");
inline const QString kBootloaderRestarted = QStringLiteral("загрузчик перезапущен");
inline const QString kBootloaderDidNotAnswer = QStringLiteral("Загрузчик не ответил за %1");
// %1 is what has been written so far and %2 the whole.
inline const QString kWrittenOf = QStringLiteral("Записано %1 из %2");
// The two stop lines tell whether the key's program was touched: nothing was written, or a partial
// image of %1 out of %2 is left in the key.
inline const QString kProgrammingStoppedNothingWritten = QStringLiteral("Программирование остановлено: прошивка в ключ не записывалась");
inline const QString kProgrammingStoppedPartial = QStringLiteral("Программирование остановлено: записано %1 из %2, прошивка в ключе неполная");
inline const QString kProgrammingAborted = QStringLiteral("Программирование прервано: %1");
// The block's number counts from 1, as the user counts the image's blocks.
inline const QString kBootloaderRefusesBlock = QStringLiteral("Загрузчик не принимает блок %1: программирование остановлено");
// Lowercase, so it fits the %1 of kProgrammingAborted.
inline const QString kStoppedOnRequest = QStringLiteral("остановлено по запросу");
inline const QString kProgrammingDone = QStringLiteral("Программирование завершено");
// The command line's end of a transfer: what the key says after the end marker.
inline const QString kEndMarkerSentAwaitingKey = QStringLiteral("Конец передачи отправлен. Ожидается ответ ключа...");
inline const QString kProgrammingDoneKeyAnswers = QStringLiteral("Программирование завершено, ключ отвечает");
// %1 is a duration. The dash is the typographic "—" (U+2014), not a hyphen;
// kEndMarkerSentKeyNotAwaited below uses the same one.
inline const QString kEndMarkerSentKeySilent = QStringLiteral("Конец передачи отправлен; ключ не ответил за %1 — проверьте его подключением");
inline const QString kEndMarkerSentKeyNotAwaited = QStringLiteral("Программирование остановлено: конец передачи отправлен, ответ ключа не дождались — проверьте его подключением");

// ---- Files: backups, number lists, settings, reading and saving ----
inline const QString kCannotOpenFile = QStringLiteral("Не удается открыть файл");
// The quoted names are the backup's JSON fields as they appear in the file: format, version,
// taken, port, config, numbers and unsent.
inline const QString kBackupNoFormat = QStringLiteral("нет поля \"format\": это не резервная копия ключа");
// %1 is the format found and %2 the one required; kBackupVersionUnsupported gives versions in the
// same order.
inline const QString kBackupWrongFormat = QStringLiteral("формат %1, а нужен \"%2\": это не резервная копия ключа");
inline const QString kBackupNoVersion = QStringLiteral("нет поля \"version\"");
inline const QString kBackupVersionUnsupported = QStringLiteral("версия %1 не поддерживается, эта программа читает версию %2");
inline const QString kBackupNoTaken = QStringLiteral("нет поля \"taken\" со временем снятия копии");
// %1 is the time text as found; it must be ISO 8601 and carry a time zone.
inline const QString kBackupTakenNotIso = QStringLiteral("время снятия копии %1 не в виде ISO 8601 с часовым поясом");
// 1–9999 is the range of a four-digit ISO 8601 year, and the text says the year is taken in UTC.
inline const QString kBackupTakenOutOfRange = QStringLiteral("время снятия копии %1 по UTC выходит за годы 1–9999");
inline const QString kBackupNoPort = QStringLiteral("нет поля \"port\" с именем порта");
inline const QString kBackupNoConfig = QStringLiteral("нет поля \"config\" с блоком конфигурации");
// %1 is the character that does not belong, since only hexadecimal digits may spell the block.
inline const QString kBackupConfigBadChar = QStringLiteral("в блоке конфигурации знак \"%1\", а допустимы только шестнадцатеричные цифры");
// %1 and %2 are digit counts in the kHexDigit forms and %3 is bytes. 60 bytes take 120 digits, and
// ru::plural(120) picks "шестнадцатеричных цифр".
inline const QString kBackupConfigWrongLength = QStringLiteral("в блоке конфигурации %1, а нужно %2 (%3 байт)");
inline const QString kHexDigitOne = QStringLiteral("шестнадцатеричная цифра");
inline const QString kHexDigitFew = QStringLiteral("шестнадцатеричные цифры");
inline const QString kHexDigitMany = QStringLiteral("шестнадцатеричных цифр");
inline const QString kBackupNoNumbers = QStringLiteral("нет списка номеров (поле \"numbers\")");
// Ends with ": " so a record's problem, such as kNoNumber or kBackupBadNumber, can follow it; %1
// is the record's position in the list.
inline const QString kBackupRecordPrefix = QStringLiteral("запись %1 списка номеров: ");
// %1 shows what was found where a record with a number and an apartment was expected.
inline const QString kBackupRecordNotNumber = QStringLiteral("не номер с квартирой, а %1");
inline const QString kNoNumber = QStringLiteral("нет номера");
inline const QString kBackupBadUnsentMark = QStringLiteral("пометка \"unsent\" %1, а допустимы \"%2\" и \"%3\"");
// A backup holds each number as a quoted string of 11 digits, which the text asks for with "в
// кавычках".
inline const QString kBackupBadNumber = QStringLiteral("номер %1, а нужно 11 цифр в кавычках");
inline const QString kNoApartment = QStringLiteral("нет номера квартиры");
// %2 is the upper limit, which kMaxApartment sets at 65535.
inline const QString kBackupBadApartment = QStringLiteral("номер квартиры %1, а нужно число от 0 до %2");
// %2 and %3 are the positions of the two records that hold the same number.
inline const QString kBackupNumberTwice = QStringLiteral("номер %1 записан дважды: в записях %2 и %3");
// 4 МиБ here and 1 МиБ in kCsvTooBig are binary units: 4 × 1024 × 1024 is 4194304 bytes.
inline const QString kBackupTooBig = QStringLiteral("слишком большой для резервной копии ключа: больше 4 МиБ");
inline const QString kFileEmpty = QStringLiteral("пуст");
// Names the configuration file by its .fcd extension.
inline const QString kBackupLooksLikeConfig = QStringLiteral("похоже на файл конфигурации (.fcd), а не на резервную копию ключа");
inline const QString kBackupNotJson = QStringLiteral("это не резервная копия ключа: не JSON");
// %1 is the byte offset near which the JSON parser stopped.
inline const QString kBackupJsonError = QStringLiteral("повреждён или обрезан: ошибка JSON около байта %1");
inline const QString kBackupNoFormatNoVersion = QStringLiteral("это не резервная копия ключа: нет полей format и version");
// %1 is the field name; a field given twice makes the whole file ambiguous, as the text says.
inline const QString kBackupFieldTwice = QStringLiteral("поле \"%1\" указано дважды, и непонятно, какое из них верно");
// These lowercase reasons cover a path that is not a regular file, one for each kind, with
// kNotRegularFile for any other; they fit kFileProblem's %2.
inline const QString kIsFolder = QStringLiteral("это папка, а не файл");
inline const QString kIsFifo = QStringLiteral("это канал (FIFO), а не файл");
inline const QString kIsDevice = QStringLiteral("это устройство, а не файл");
inline const QString kIsSocket = QStringLiteral("это сокет, а не файл");
inline const QString kNotRegularFile = QStringLiteral("это не обычный файл");
inline const QString kNoFolder = QStringLiteral("нет папки %1");
// %1 is the link and %2 the shared folder.
inline const QString kLinkInSharedFolderForeign = QStringLiteral("ссылка %1 в общей папке %2 принадлежит другому пользователю");
inline const QString kNotAFolder = QStringLiteral("%1 не папка");
// %1 is the file name and %2 a lowercase reason from this group.
inline const QString kFileProblem = QStringLiteral("Файл %1: %2");
// %2 takes a reason such as kDiskFull. The save reasons that follow track the POSIX errors ENOSPC,
// EDQUOT, EFBIG, EACCES, EROFS, EIO, ELOOP, ENAMETOOLONG and EPIPE in their wording.
inline const QString kCannotSaveFile = QStringLiteral("Не удается сохранить файл %1: %2");
inline const QString kDiskFull = QStringLiteral("нет места на диске");
inline const QString kQuotaExceeded = QStringLiteral("превышена дисковая квота");
inline const QString kFileSizeLimit = QStringLiteral("превышен допустимый размер файла");
inline const QString kNoWriteAccess = QStringLiteral("нет прав на запись");
inline const QString kReadOnlyDisk = QStringLiteral("диск доступен только для чтения");
inline const QString kIoError = QStringLiteral("ошибка ввода-вывода");
inline const QString kTooManyLinks = QStringLiteral("слишком много символьных ссылок");
inline const QString kNameTooLong = QStringLiteral("слишком длинное имя");
inline const QString kPipeClosed = QStringLiteral("канал закрыт");
// Reasons for a file that cannot be read, in the same lowercase form.
inline const QString kNotFound = QStringLiteral("не найден");
inline const QString kNoReadAccess = QStringLiteral("нет прав на чтение");
inline const QString kCannotOpen = QStringLiteral("не удается открыть");
inline const QString kCannotRead = QStringLiteral("не удается прочитать");
inline const QString kFileOwnedByOther = QStringLiteral("файл принадлежит другому пользователю");
inline const QString kNoWriteAccessToFolder = QStringLiteral("нет прав на запись в папку %1");
// Starts with "; " so it can be appended after another line.
inline const QString kDefaultSettings = QStringLiteral("; настройки по умолчанию");
// The CSV checks quote the number as found in %1; kCsvNumberDigits adds its digit count in %2, for
// example "10 цифр".
inline const QString kCsvNumberBadChars = QStringLiteral("номер \"%1\" содержит недопустимые знаки");
inline const QString kCsvNumberDigits = QStringLiteral("в номере \"%1\" %2, а нужно 11");
// They start with ": " to follow a line reference, unlike kNumberShorterThan11 and
// kNumberRepeated, which open a line.
inline const QString kCsvNumberShort = QStringLiteral(": номер короче 11 цифр");
inline const QString kCsvNumberRepeated = QStringLiteral(": номер записан еще раз");
// %2 and %3 leave room for a kInLine form and line numbers, as in "в строке 7" or "в строках 7,
// 9".
inline const QString kCsvOtherApartment = QStringLiteral("номер %1 указан с другой квартирой %2 %3");
inline const QString kInLineOne = QStringLiteral("в строке");
inline const QString kInLineMany = QStringLiteral("в строках");
// Spaces at both ends let it join two places; a kLineLocative form follows, as in " и ещё в строке
// 12".
inline const QString kAndAlsoIn = QStringLiteral(" и ещё в ");
inline const QString kLineLocativeOne = QStringLiteral("строке");
inline const QString kLineLocativeMany = QStringLiteral("строках");
// %1 is the file, %2 the line number and %3 the problem.
inline const QString kFileLine = QStringLiteral("Файл %1, строка %2: %3");
// Forms for bad lines skipped, paired with the kSkipped forms: "1 строка с ошибкой пропущена", "2
// строки с ошибками пропущены", "5 строк с ошибками пропущено".
inline const QString kBadLineOne = QStringLiteral("строка с ошибкой");
inline const QString kBadLineFew = QStringLiteral("строки с ошибками");
inline const QString kBadLineMany = QStringLiteral("строк с ошибками");
inline const QString kSkippedOne = QStringLiteral("пропущена");
inline const QString kSkippedFew = QStringLiteral("пропущены");
inline const QString kSkippedMany = QStringLiteral("пропущено");
inline const QString kLineOne = QStringLiteral("строка");
inline const QString kLineFew = QStringLiteral("строки");
inline const QString kLineMany = QStringLiteral("строк");
// The leading space lets it be appended after a line count, as in "2 строки над заголовком".
inline const QString kAboveHeader = QStringLiteral(" над заголовком");
// 1 МиБ is 1048576 bytes.
inline const QString kCsvTooBig = QStringLiteral("слишком большой: больше 1 МиБ");
inline const QString kCsvUtf16 = QStringLiteral("в кодировке UTF-16; сохраните его как CSV в UTF-8");
inline const QString kCsvBinary = QStringLiteral("двоичные данные, а не текст");
// %1 quotes the number found on that line.
inline const QString kCsvNumberAboveHeader = QStringLiteral("строка над заголовком содержит номер: \"%1\"");
inline const QString kCsvQuoteNotClosed = QStringLiteral("кавычка не закрыта до конца файла");
// %2 is the upper apartment limit, kMaxApartment.
inline const QString kCsvBadApartment = QStringLiteral("номер квартиры \"%1\" должен быть числом от 0 до %2");
// There are two ways a CSV file yields nothing: no number at all, or no line without errors.
inline const QString kCsvNoNumbers = QStringLiteral("нет ни одного номера");
inline const QString kCsvNoGoodLines = QStringLiteral("нет ни одной правильной строки");

// ---- Fleet: the file of sites, one key a line ----
inline const QString kFleetNoKeyNumber = QStringLiteral("нет номера ключа");
// Key numbers in the sites file are checked like telephone numbers: %1 quotes the text, and the %2
// of the length line takes the kDigit forms.
inline const QString kFleetKeyNumberBadChars = QStringLiteral("номер ключа \"%1\" содержит недопустимые знаки");
inline const QString kFleetKeyNumberLength = QStringLiteral("в номере ключа \"%1\" %2, а нужно 11");
// %2 says what a password must be, as in "4 цифры". The leading-zero line fits a spreadsheet that
// turned "0123" into 123, three digits where four were due.
inline const QString kFleetPasswordNotDigits = QStringLiteral("пароль \"%1\": нужно %2");
inline const QString kFleetPasswordLeadingZero = QStringLiteral("в пароле \"%1\" %2, а нужно %3 — возможно, потерян ведущий ноль");
inline const QString kFleetPasswordLength = QStringLiteral("в пароле \"%1\" %2, а нужно %3");
// %1 is the file, and %2 and %3 are two counted parts; ru::count(5, kSiteOne, kSiteFew, kSiteMany)
// gives "5 объектов".
inline const QString kFleetSummary = QStringLiteral("Файл объектов %1: %2, %3");
inline const QString kSiteOne = QStringLiteral("объект");
inline const QString kSiteFew = QStringLiteral("объекта");
inline const QString kSiteMany = QStringLiteral("объектов");
// %1 is the header's line number and %2 the column it lacks.
inline const QString kFleetHeaderLacksColumn = QStringLiteral("в заголовке (строка %1) нет столбца \"%2\"");
inline const QString kFleetNoSite = QStringLiteral("не указан объект");
// %2 is the line that first named the site; the repeat checks below report in the same way.
inline const QString kFleetSiteRepeated = QStringLiteral("объект \"%1\" уже указан в строке %2");
// %2 is the earlier line and %3 that line's site name; two names that lead to one backup folder
// cannot both stand.
inline const QString kFleetSiteSameFolder =
    QStringLiteral("у объекта \"%1\" та же папка копий, что у объекта в строке %2 (\"%3\"): переименуйте один из них");
// 255 is the limit the text itself states for a folder name, and %2 is the length found.
inline const QString kFleetSiteTooLong =
    QStringLiteral("название объекта \"%1\" слишком длинное для имени папки копий: %2, а можно не больше 255; сократите его");
inline const QString kFleetKeyNumberRepeated = QStringLiteral("номер ключа %1 уже указан в строке %2");
// 0..65535 is the range of conf::Fields::deviceNumber, a 16-bit value.
inline const QString kFleetDeviceNumberBad = QStringLiteral("номер устройства \"%1\": нужно число от 0 до 65535");
inline const QString kFleetDeviceNumberRepeated = QStringLiteral("номер устройства %1 уже указан в строке %2 — ключи с одним номером не различить");
inline const QString kFleetListFileProblem = QStringLiteral("файл списка номеров %1: %2");
inline const QString kFleetConfigFileProblem = QStringLiteral("файл конфигурации %1: %2");
inline const QString kFleetNoSites = QStringLiteral("нет ни одного объекта");
// %1 is the option as typed; the lines that follow also name command-line options literally.
inline const QString kOnlyForFleet = QStringLiteral("%1 — только для fleet backup и fleet sync");
inline const QString kFleetNoDeviceNumber = QStringLiteral("--device-number не нужен: номера ключей берутся из файла объектов");
inline const QString kFolderNameNeeded = QStringLiteral("нужно имя папки");
inline const QString kNoBackupOnlyForSync = QStringLiteral("--no-backup — только для fleet sync");
inline const QString kNoBackupWithDir = QStringLiteral("--no-backup и -d вместе не указываются");
inline const QString kCreateDirNeedsDir = QStringLiteral("--create-dir — только вместе с -d ПАПКА");
inline const QString kFleetNeedsDir = QStringLiteral("Для %1 нужна папка резервных копий: -d ПАПКА");
inline const QString kMassDeleteOnlyForSync = QStringLiteral("--allow-mass-delete — только для fleet sync");
inline const QString kOnlyNeedsSite = QStringLiteral("--only: нужно название объекта");
// In these option ranges, 86400 is the number of seconds in a day, 24 × 3600.
inline const QString kNeed0To100 = QStringLiteral("нужно число от 0 до 100");
inline const QString kNeed0To86400 = QStringLiteral("нужно число секунд от 0 до 86400");
inline const QString kPortTwice = QStringLiteral("Порт %1 указан дважды");
// %1 is the folder; the line points to --create-dir, which kCreateDirNeedsDir ties to -d.
inline const QString kBackupFolderMissing = QStringLiteral("Нет папки для резервных копий %1. Если это сетевая папка, подключите ее; новую папку создаст ключ --create-dir");
inline const QString kBackupFolderIsFile = QStringLiteral("Папка для резервных копий %1 — это файл, а не папка");
inline const QString kBackupFolderCreated = QStringLiteral("Создана папка для резервных копий %1");
inline const QString kBackupFolderNotCreated = QStringLiteral("Не удается создать папку для резервных копий %1");
inline const QString kFleetNothingForKey = QStringLiteral("нет списка номеров и конфигурации");

// ---- A run over a fleet of keys: each key's turn and the report ----
inline const QString kReportNoHeader = QStringLiteral("это не отчет: нет столбцов \"Объект\" и \"Результат\"");
inline const QString kFleetWrongPassword = QStringLiteral("пароль не подходит");
// Device numbers: %1 is the one the key reports, and %2 the one the last backup records or, in the
// next line, the sites file.
inline const QString kFleetOtherKey = QStringLiteral("подключился другой ключ: номер устройства %1, в прошлой копии %2");
inline const QString kFleetOtherKeyByFile = QStringLiteral("подключился другой ключ: номер устройства %1, в файле объектов %2");
// %1 fits a site name quoted by kFleetSiteQuoted.
inline const QString kFleetMayBeOther = QStringLiteral("мог позвонить %1");
inline const QString kFleetMayBeOtherNotChanged = QStringLiteral("мог позвонить %1; ключ не изменен");
inline const QString kFleetSiteQuoted = QStringLiteral("«%1»");
// %1 and %2 are counts of numbers to delete and held; the option in brackets lifts the stop.
inline const QString kFleetMassDelete = QStringLiteral("удалить %1 из %2 (разрешить: --allow-mass-delete)");
inline const QString kFleetModemDown = QStringLiteral("модем не работает");
inline const QString kFleetModemSilent = QStringLiteral("модем не отвечает");
// %1 is the signal level on a scale whose top is 31.
inline const QString kModemSignal = QStringLiteral("Сигнал модема: %1 из 31");
inline const QString kModemSignalUnknown = QStringLiteral("Сигнал модема: неизвестен");
inline const QString kFleetModemChecked = QStringLiteral("Модем на порту %1: ключи подряд не подключаются, модем проверяется");
// The subfolder of a site's backups for keys that could not be told from another site's.
inline const QString kFleetUncheckedFolder = QStringLiteral("не проверен");
inline const QString kFleetRunStopped = QStringLiteral("работа остановлена до этого ключа");
// A row while its key's turn runs: a run killed there leaves it so.
inline const QString kFleetTurnCut = QStringLiteral("работа оборвалась на этом ключе");
// %1 is the site whose backup was not saved.
inline const QString kFleetStoppedNoBackup = QStringLiteral("работа остановлена: не сохранилась копия ключа \"%1\"");
// %1 is a line number in the sites file.
inline const QString kFleetBadLines = QStringLiteral("ошибки в строке %1 файла объектов");
inline const QString kFleetBackupNotSaved = QStringLiteral("копия не сохранена, ключ не изменен: %1");
// %1 is one of the kFleetStep names that follow, and %2 what went wrong there.
inline const QString kFleetAtStep = QStringLiteral("шаг \"%1\": %2");
inline const QString kFleetStepConnect = QStringLiteral("подключение");
// %1 is the seconds left; the unit "с" is already in the text.
inline const QString kFleetCallWaitLeft = QStringLiteral("ждем звонка ключа: %1 с");
inline const QString kFleetStepWhichKey = QStringLiteral("проверка ключа");
inline const QString kFleetStepBackup = QStringLiteral("резервная копия");
inline const QString kFleetStepSync = QStringLiteral("синхронизация списка");
inline const QString kFleetStepConfig = QStringLiteral("запись конфигурации");
inline const QString kFleetStepVerify = QStringLiteral("проверка");
inline const QString kFleetStopRequested = QStringLiteral("остановлено пользователем");
// These feminine short forms agree with "конфигурация": "записана", "совпадает".
inline const QString kFleetConfigWritten = QStringLiteral("записана");
inline const QString kFleetConfigSame = QStringLiteral("совпадает");
inline const QString kFleetConfigDiffers = QStringLiteral("конфигурация в ключе отличается от файла");
// %1 and %2 are the counts of numbers removed and added.
inline const QString kFleetRemovedAdded = QStringLiteral("удалено %1, добавлено %2");
inline const QString kFleetConfigWrittenNote = QStringLiteral("конфигурация записана");
// Both this and kFleetTurnStep join two parts with ": ".
inline const QString kFleetKeyLine = QStringLiteral("%1: %2");
// %3 is a time left built from kHourShort, kMinuteShort or kLessThanMinute; kFleetProgressFirst is
// the same line without it.
inline const QString kFleetProgress = QStringLiteral("ключ %1 из %2, осталось примерно %3");
inline const QString kFleetProgressFirst = QStringLiteral("ключ %1 из %2");
inline const QString kFleetTurnStep = QStringLiteral("%1: %2");
inline const QString kFleetReportSaved = QStringLiteral("Отчет сохранен в файл %1");
// %1 is the site after whose turn the run stopped.
inline const QString kFleetReportStops = QStringLiteral("Отчет не сохраняется: работа остановлена после ключа \"%1\"");
inline const QString kFleetNothingToDo = QStringLiteral("Нет ключей для работы");
// Names --skip-bad as the way to run without the rows that have errors.
inline const QString kFleetNotStartedBadFile = QStringLiteral("Работа не начата: в файле объектов есть ошибки (пропустить такие ключи: --skip-bad)");
inline const QString kFleetUnknownSite = QStringLiteral("Объект \"%1\" не найден в файле объектов");
// %1 is the number done and %2 the number in all.
inline const QString kFleetSummaryLine = QStringLiteral("Готово %1 из %2");
inline const QString kHourShort = QStringLiteral("ч");
inline const QString kMinuteShort = QStringLiteral("мин");
// It takes the place of a minute count below one minute.
inline const QString kLessThanMinute = QStringLiteral("меньше минуты");

// ---- Jobs: progress and results of backup, restore and synchronisation ----
inline const QString kInBackup = QStringLiteral("в копии");
// Place phrases for the %3 of comparison lines such as kNumberInKeyVs and kSettingInKeyVs.
inline const QString kInFile = QStringLiteral("в файле");
// %1 is a summary of the comparison.
inline const QString kListMatchesFile = QStringLiteral("Список в ключе совпадает с файлом: %1");
inline const QString kListDiffersFromFile = QStringLiteral("Список в ключе отличается от файла: %1");
// %1 is the file and %2 a count of numbers, which the text follows with "и конфигурация".
inline const QString kBackupSaved = QStringLiteral("Резервная копия сохранена в файл %1: %2 и конфигурация");
inline const QString kBackupHasNoConfig = QStringLiteral("В копии нет блока конфигурации");
inline const QString kRestoreStoppedKeyUnchanged = QStringLiteral("Восстановление остановлено: ключ не изменен");
inline const QString kRestoreNotStartedEraseNotConfirmed = QStringLiteral("Восстановление не начато: удаление номеров не подтверждено, ключ не изменен");
inline const QString kErasingNumbersProgress = QStringLiteral("Стирание номеров");
inline const QString kEraseNotConfirmed = QStringLiteral("стирание номеров не подтверждено, ключ не изменен или изменен не полностью");
// %1 %2 can read as a verb form and a count before "из %3", as in "добавлено 3 из 5".
inline const QString kErasedAddedOf = QStringLiteral("номера стерты, %1 %2 из %3, конфигурация не записана");
// %1 is the number being added; the next line works the same way for deletion.
inline const QString kAddingNumberProgress = QStringLiteral("Добавление номера %1");
inline const QString kDeletingNumberProgress = QStringLiteral("Удаление номера %1");
inline const QString kWritingConfigProgress = QStringLiteral("Запись конфигурации");
// %1 is the count of numbers written.
inline const QString kNumbersWrittenConfigNot = QStringLiteral("номера записаны (%1), конфигурация не записана");
inline const QString kWrittenNotChecked = QStringLiteral("номера и конфигурация записаны, но не проверены");
inline const QString kKeyMatchesBackup = QStringLiteral("Ключ совпадает с копией");
inline const QString kKeyDiffersFromBackup = QStringLiteral("Ключ отличается от копии: %1");
// %1 is the password that the backup holds.
inline const QString kKeyKeptPassword = QStringLiteral("Ключ сохранил свой пароль; в копии записан другой (%1)");
inline const QString kRestoreStopped = QStringLiteral("Восстановление остановлено: %1");
inline const QString kSyncNotStartedEraseNotConfirmed = QStringLiteral("Синхронизация не начата: удаление номеров не подтверждено, ключ не изменен");
// The same shape as the tail of kErasedAddedOf: a word and a count, then "из %3".
inline const QString kDoneOfTotal = QStringLiteral("%1 %2 из %3");
// %1 is a lowercase reason; the three sync lines differ in what they say is left unchecked.
inline const QString kSyncStoppedListUnchecked = QStringLiteral("Синхронизация остановлена: %1, список не проверен");
inline const QString kSyncStopped = QStringLiteral("Синхронизация остановлена: %1");
inline const QString kSyncUnchecked = QStringLiteral("Синхронизация не проверена: %1");
// %1 fits kDidNotFitOne or kDidNotFitMany, %2 a counted noun and %3 what did not fit.
inline const QString kDidNotFitInKey = QStringLiteral("%1 в ключ %2: %3");

// ---- Window: log lines, questions, message boxes, status and list captions ----
inline const QString kBackupFileFilter = QStringLiteral("Копия ключа [*.json]|*.json|Все файлы [*]|*");
// Captions and patterns alternate, separated by "|": caption, pattern, caption, pattern; "*"
// matches any file.
inline const QString kListFileFilter = QStringLiteral("Список номеров [*.csv]|*.csv|Все файлы [*]|*");
// How a job that brought no line of its own ended, after its title.
inline const QString kOutcomeDone = QStringLiteral(": выполнено");
// Each starts with ": " because it follows a job's title directly: kChangingPasswordTitle plus
// kOutcomeDone gives "Смена пароля: выполнено".
inline const QString kOutcomeRefused = QStringLiteral(": ключ отказал");
inline const QString kOutcomeBadInput = QStringLiteral(": неверные данные");
inline const QString kOutcomeNoAnswer = QStringLiteral(": ключ не ответил");
inline const QString kOutcomeLinkLost = QStringLiteral(": связь с ключом потеряна");
inline const QString kOutcomeCancelled = QStringLiteral(": остановлено");
inline const QString kOutcomeDiffers = QStringLiteral(": есть расхождения");
inline const QString kOutcomeNotSaved = QStringLiteral(": файл не сохранен");
inline const QString kOutcomeDeclined = QStringLiteral(": ключ не изменен");
// The two line breaks leave a blank line between a list and the question.
inline const QString kDeleteTheseNumbers = QStringLiteral("\n\nУдалить эти номера из ключа?");
inline const QString kWriteItToKey = QStringLiteral("Записать его в ключ? Номера, которых в нем нет, будут удалены из ключа.");
// %1 is the count of numbers in the list.
inline const QString kWriteListToKey = QStringLiteral("Номера, которых нет в списке на экране, будут удалены из ключа. "
                                                      "Записать список в ключ (%1)?");
inline const QString kWritingListToKey = QStringLiteral("Запись списка в ключ");
inline const QString kSavingBackup = QStringLiteral("Сохранение копии ключа");
// %1 is a count of numbers and %2 the backup's file.
inline const QString kRestoreQuestion = QStringLiteral("Номера в ключе будут стерты и заменены номерами из копии (%1), "
                                                       "конфигурация будет перезаписана. Восстановить ключ из копии %2?");
inline const QString kRestoringFromBackup = QStringLiteral("Восстановление из копии");
inline const QString kCountOfTotal = QStringLiteral("%1 из %2");
inline const QString kStoppingAfterCommand = QStringLiteral("Остановка после текущей команды...");
inline const QString kChangingApnTitle = QStringLiteral("Смена APN");
inline const QString kChangingPasswordTitle = QStringLiteral("Смена пароля");
inline const QString kEraseAllQuestion = QStringLiteral("Удалить все номера из ключа?");
inline const QString kWaitForReply = QStringLiteral("Дождитесь ответа ключа на предыдущую команду");
// These end with ": " so a count can be appended, as in "В списке: 5 номеров".
inline const QString kListOnScreen = QStringLiteral("В списке: ");
inline const QString kListInKey = QStringLiteral("В ключе: ");
inline const QString kListReadPartly = QStringLiteral("Считано не полностью: ");
// %1 is the file and %2 a count.
inline const QString kListFromFile = QStringLiteral("Из файла %1: %2");
// The leading space lets it be appended after a count.
inline const QString kListShown = QStringLiteral(" (показано: %1)");
// %1 is a line number and %2 its problem.
inline const QString kLineProblem = QStringLiteral("Строка %1: %2");
inline const QString kGoOnWithoutThem = QStringLiteral("Продолжить без них");
inline const QString kCancel = QStringLiteral("Отмена");
inline const QString kListEmptyNothingToSave = QStringLiteral("Список пуст: сохранять нечего");
inline const QString kSaveItToFile = QStringLiteral("Сохранить его в файл?");
inline const QString kListSaved = QStringLiteral("Список сохранен в файл %1: %2");
// %1 is the count read and %2 a question that follows, such as kSaveItToFile.
inline const QString kListOnScreenCut = QStringLiteral("Список на экране считан из ключа не полностью: в нем только %1, "
                                                       "остальные номера ключа не показаны. %2");
// These end with ": " so the number concerned can follow; kNotDeleted, kNumbersNotRead and
// kPasteRefused below do the same.
inline const QString kNotAdded = QStringLiteral("Не добавлен: ");
inline const QString kNumberNotAddedKeySilent = QStringLiteral("Номер %1 не добавлен: ключ не ответил");
inline const QString kNotDeleted = QStringLiteral("Не удален: ");
inline const QString kNumberNotDeletedKeySilent = QStringLiteral("Номер %1 не удален: ключ не ответил");
inline const QString kNumbersNotDeletedKeySilent = QStringLiteral("Номера не удалены: ключ не ответил");
inline const QString kNumbersNotRead = QStringLiteral("Номера не считаны: ");
inline const QString kKeyDidNotAnswer = QStringLiteral("ключ не ответил");
inline const QString kPasteRefused = QStringLiteral("Вставка отклонена: ");
inline const QString kAbortFirmwareQuestion = QStringLiteral("Прервать обновление ПО?");
inline const QString kProgramClosed = QStringLiteral("программа закрыта");
inline const QString kPulseNegative = QStringLiteral("Длительность и число повторений не могут быть отрицательными");
// 4294967295 is 2^32 − 1, the largest 32-bit unsigned value. Divided by 3600000 ms an hour it
// gives 1193.05 hours, hence "1193 час".
inline const QString kPulseTooLong = QStringLiteral("Длительность не может превышать 4294967295 мсек (1193 час)");

// ---- Command line: the gsm-key tool's refusals, stops and results ----
inline const QString kNoDigits = QStringLiteral("нет цифр");
// Built from kNumberMayHold like kNumberBadChars, so it also depends on that constant's place
// above.
inline const QString kOnlyDigitsAllowed = QStringLiteral("допустимы ") + kNumberMayHold;
// %1 takes the kDigit forms: "в нём 10 цифр, а нужно 11".
inline const QString kDigitsNeed11 = QStringLiteral("в нём %1, а нужно 11");
// In the option and command messages, %1 is the option or command as typed.
inline const QString kUnknownOption = QStringLiteral("Неизвестный ключ %1");
inline const QString kOptionTakesNoValue = QStringLiteral("Ключ %1 не принимает значения");
inline const QString kOptionNeedsValue = QStringLiteral("После ключа %1 нужно значение");
inline const QString kOptionTwice = QStringLiteral("Ключ %1 указан дважды");
inline const QString kNoCommand = QStringLiteral("Не указана команда. Список команд и ключей: gsm-key --help");
inline const QString kUnknownCommand = QStringLiteral("Неизвестная команда %1");
// %1 is the command and %2 the subcommands it accepts.
inline const QString kSubcommandNeeded = QStringLiteral("После %1 нужна команда: %2");
inline const QString kArgumentMissing = QStringLiteral("Команде %1 не хватает аргумента %2");
inline const QString kExtraArgument = QStringLiteral("Лишний аргумент %1 у команды %2");
inline const QString kNumberProblem = QStringLiteral("Номер %1: %2");
// %1 is the value given and %2 the upper limit, kMaxApartment.
inline const QString kApartmentOutOfRange = QStringLiteral("Номер квартиры %1: нужно число от 0 до %2");
// %2 is the digit limit. A 16-bit password such as factory::kPassword (9973) has at most five
// digits, since 65535 is the largest.
inline const QString kNewPasswordDigits = QStringLiteral("Новый пароль %1: нужно от 1 до %2 цифр");
inline const QString kOperatorUnknown = QStringLiteral("Оператор %1: нужен beeline, mts или tele2");
inline const QString kEmptyFileName = QStringLiteral("Команде %1 дано пустое имя файла %2");
inline const QString kPortNameNeeded = QStringLiteral("нужно имя порта");
inline const QString kNoSuchSpeed = QStringLiteral("нет такой скорости; допустимы %1");
// Both are 16-bit ranges; the second one leaves out 0.
inline const QString kNeed0To65535 = QStringLiteral("нужно число от 0 до 65535");
inline const QString kNeed1To65535 = QStringLiteral("нужно число от 1 до 65535");
// The example range starts at factory::kServerPort, 2020, and the first port must be the smaller
// one.
inline const QString kServerPortsNeeded = QStringLiteral("нужны два порта через дефис, первый меньше второго (2020-2035)");
inline const QString kServerPortsOrPort = QStringLiteral("--server-ports и --server-port вместе не указываются");
inline const QString kOperatorNeeded = QStringLiteral("нужен beeline, mts или tele2");
// Unlike kNeed0To86400, zero is refused here: the range is 1..86400.
inline const QString kSecondsOutOfRange = QStringLiteral("нужно число секунд больше нуля, не больше 86400");
inline const QString kFileNameNeeded = QStringLiteral("нужно имя файла");
inline const QString kModemNeedsDeviceNumber = QStringLiteral("С ключом --modem нужен ключ --device-number");
inline const QString kOnlyWithModem = QStringLiteral("Ключ %1 нужен только вместе с --modem");
inline const QString kApnNeedsModem = QStringLiteral("Команда \"apn\" отправляет SMS через модем: нужен ключ --modem");
inline const QString kApnOperatorMismatch = QStringLiteral("Оператор %1 команды \"apn\" не совпадает с --device-operator %2");
inline const QString kCableOnly = QStringLiteral("Команда %1 работает только по кабелю, без ключа --modem");
inline const QString kDeleteOnlyForRestoreSync = QStringLiteral("Ключ --delete нужен только командам \"restore\" и \"numbers sync\"");
inline const QString kEraseNeedsYes = QStringLiteral("Команда \"numbers erase\" стирает все номера ключа: подтвердите ключом --yes");
inline const QString kOutputNeeded = QStringLiteral("Команде %1 нужен ключ -o FILE");
inline const QString kOutputNotTaken = QStringLiteral("Команда %1 не принимает ключ -o");
// %1 is the reason that writing to standard output failed.
inline const QString kCannotWriteStdout = QStringLiteral("Не удается записать результат в стандартный вывод: %1");
inline const QString kIsAFolder = QStringLiteral("это папка");
inline const QString kSyncNotStartedBadLines = QStringLiteral("Синхронизация не начата: в файле есть строки с ошибками. "
                                                              "Продолжить без них: ключ --yes");
inline const QString kConfigFileNotFirmware = QStringLiteral("это файл конфигурации, а не прошивки");
// %1 is the byte limit, as in kFirmwareFileTooBig.
inline const QString kFirmwareWontFit = QStringLiteral("больше %1 байт, прошивка в ключ не поместится");
// %1 is the file name; the line fits a file that firmware::looksLikeText takes for text.
inline const QString kFirmwareIsText = QStringLiteral("Это не файл прошивки: в файле %1 текст");
// %1 is the command to run again.
inline const QString kStoppedBeforeKey = QStringLiteral("Остановлено до начала работы с ключом: ключ не изменен. Запустите %1 снова");
inline const QString kConfigSaved = QStringLiteral("Конфигурация сохранена в файл %1");
inline const QString kAddDeleteToRemove = QStringLiteral("Чтобы удалить эти номера из ключа, добавьте ключ --delete");
inline const QString kRunAgain = QStringLiteral("Запустите %1 снова");
inline const QString kNumbersReadStopped = QStringLiteral("Чтение номеров остановлено: список не получен");
inline const QString kConfigReadStopped = QStringLiteral("Чтение конфигурации остановлено: файл не записан");
inline const QString kBackupStopped = QStringLiteral("Резервное копирование остановлено: файл не записан");
inline const QString kSyncStoppedKeyUnchanged = QStringLiteral("Синхронизация остановлена: ключ не изменен");
inline const QString kProgrammingStopped = QStringLiteral("Программирование остановлено");
inline const QString kCommandStoppedUnknown = QStringLiteral("Команда остановлена до ответа ключа: выполнена ли она, неизвестно");
inline const QString kInterruptedByUser = QStringLiteral("Прервано пользователем");

// ---- Window: the page of a service company's sites ----
inline const QString kFleetFileFilter = QStringLiteral("Список объектов [*.csv]|*.csv|Все файлы [*]|*");
inline const QString kFleetReportFilter = QStringLiteral("Отчет [*.csv]|*.csv|Все файлы [*]|*");
inline const QString kFleetNoFileYet = QStringLiteral("Список объектов не открыт");
// %1 is the report's file.
inline const QString kFleetReportShown = QStringLiteral("Результаты из отчета %1");
inline const QString kFleetReportFound = QStringLiteral("Результаты объектов из отчета %1");
// "для 1 объекта", "для 2 объектов", "для 5 объектов", "для 21 объекта"
inline const QString kSiteGenitiveOne = QStringLiteral("объекта");
// Few and Many share one word because after "для" any count that ru::plural does not give the one
// form takes the genitive plural.
inline const QString kSiteGenitiveFew = QStringLiteral("объектов");
inline const QString kSiteGenitiveMany = QStringLiteral("объектов");
// "в 1 ключе", "в 2 ключах", "в 5 ключах", "в 21 ключе"
inline const QString kKeyLocativeOne = QStringLiteral("ключе");
// As with the genitive pair, after "в" any count that ru::plural does not give the one form takes
// the locative plural "ключах".
inline const QString kKeyLocativeFew = QStringLiteral("ключах");
inline const QString kKeyLocativeMany = QStringLiteral("ключах");
// %1 is a count in the kSiteGenitive forms, as in "5 объектов".
inline const QString kFleetRunQuestion = QStringLiteral("Выполнить для %1?");
inline const QString kFleetRetryQuestion = QStringLiteral("Повторить для %1?");
// %1 takes the kKeyLocative forms: ru::plural(21, ...) gives "ключе", so the line reads "в 21
// ключе".
inline const QString kFleetPlanLists = QStringLiteral("в %1 номера будут удалены и добавлены по их файлам");
inline const QString kFleetPlanConfig = QStringLiteral("в %1 будет записана конфигурация из файла");
// Starts with "; " so it can be appended after a plan line; %1 is the backup folder.
inline const QString kFleetPlanBackup = QStringLiteral("; перед этим — копия каждого ключа в папку %1");
// The skip lines name what is passed over after the colon.
inline const QString kFleetSkipBad = QStringLiteral("Пропускаются объекты с ошибками в файле: %1");
inline const QString kFleetSkipNothing = QStringLiteral("Пропускаются объекты без списка номеров и конфигурации: %1");
inline const QString kFleetSkipDone = QStringLiteral("Уже готово и не повторяется: %1");
inline const QString kFleetNothingFailed = QStringLiteral("Все объекты готовы: повторять нечего");
inline const QString kFleetBackupFolder = QStringLiteral("Папка для резервных копий ключей");
// %1 is the folder; this question is the window's counterpart of kBackupFolderMissing.
inline const QString kFleetCreateFolderQuestion = QStringLiteral("Папки для резервных копий %1 нет. Если это сетевая папка, "
                                                                "подключите ее. Создать новую папку?");
inline const QString kFleetRunTitle = QStringLiteral("Работа с ключами объектов");
// %1 holds one or more kFleetTallyPart pieces.
inline const QString kFleetTally = QStringLiteral("Итог: %1");
inline const QString kFleetTallyPart = QStringLiteral("%1 — %2");
// %1 is the port.
inline const QString kFleetNoModem = QStringLiteral("Ключи объектов вызываются через модем, а на порту %1 модем не найден");
inline const QString kFleetDisconnectFirst = QStringLiteral("Ключ уже на связи: сначала разъедините его");
// %1 is the site and %2 its line in the sites file.
inline const QString kFleetRowNotUsable = QStringLiteral("Объект \"%1\": ошибки в строке %2 файла объектов, соединение не начато");
// A report needs an open site list before it can be saved.
inline const QString kFleetReportNothing = QStringLiteral("Отчет не сохранен: список объектов не открыт");

}  // namespace texts
