// The page of a service company's sites: the fleet file (one key a line,
// each with its site, SIM number, password, number list and configuration)
// in a table beside the results of its newest report; a double-click calls a
// row's key through the modem as "Соединиться" does; "Выполнить для всех"
// and "Повторить для неудачных" run each key's turn through the modem in the
// job box, fill the rows as the keys end and rewrite the report beside the
// fleet file after every key, as gsm-key fleet sync does.

#include "fleet_page.h"

#include "dialogs.h"
#include "engine/files/file_io.h"
#include "engine/key_engine.h"
#include "engine/values/convert.h"
#include "engine/values/factory.h"
#include "engine/ops/fleet_ops.h"
#include "engine/values/plural.h"
#include "engine/values/texts.h"
#include "job_runner.h"
#include "operation_box.h"
#include "page_host.h"
#include "widget_build.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
enum Column { kSite, kNumber, kList, kResult, kWhen, kReason };
constexpr int kUserPage = 0;
constexpr int kFleetPage = 4;

// The newest report beside the fleet file (the last by name), or "".
QString newestReport(const QString& fleetFile)
{
    const QDir folder = QFileInfo(fleetFile).absoluteDir();
    const QStringList reports = folder.entryList({fleet_report::fileNamePattern()}, QDir::Files, QDir::Name);
    return reports.isEmpty() ? QString() : folder.filePath(reports.constLast());
}

QString sitesGenitive(qsizetype n)
{
    return ru::count(n, texts::kSiteGenitiveOne, texts::kSiteGenitiveFew, texts::kSiteGenitiveMany);
}

// What a run will do to the keys: "В 5 ключах номера будут удалены и
// добавлены по их файлам, в 2 ключах будет записана конфигурация из файла;
// перед этим — копия каждого ключа в папку ...".
QString runPlan(const QList<fleet::Key>& keys, const QString& backupDir)
{
    const auto lists = std::count_if(keys.begin(), keys.end(), [](const fleet::Key& k) { return !k.listPath.isEmpty(); });
    const auto configs = std::count_if(keys.begin(), keys.end(), [](const fleet::Key& k) { return !k.configPath.isEmpty(); });
    auto keysIn = [](qsizetype n) { return ru::count(n, texts::kKeyLocativeOne, texts::kKeyLocativeFew, texts::kKeyLocativeMany); };
    QStringList parts;
    if (lists > 0)
        parts << texts::kFleetPlanLists.arg(keysIn(lists));
    if (configs > 0)
        parts << texts::kFleetPlanConfig.arg(keysIn(configs));
    QString plan = parts.join(QStringLiteral(", ")) + texts::kFleetPlanBackup.arg(QDir::toNativeSeparators(backupDir));
    plan[0] = plan.at(0).toUpper();
    return plan;
}

// "готово — 5, не подключился — 1": how many rows ended with each result.
QString tally(const QList<fleet_report::Row>& rows)
{
    QStringList parts;
    for (const QString& result : {fleet_report::kDone, fleet_report::kDiffers, fleet_report::kRefused,
                                  fleet_report::kNotJoined, fleet_report::kUnchecked, fleet_report::kInterrupted,
                                  fleet_report::kSkipped}) {
        const auto n = std::count_if(rows.begin(), rows.end(), [&](const fleet_report::Row& r) { return r.result == result; });
        if (n > 0)
            parts << texts::kFleetTallyPart.arg(result).arg(n);
    }
    return texts::kFleetTally.arg(parts.join(QStringLiteral(", ")));
}

// A key's line in the log as its turn ends: "Мира 1: готово", "Мира 3: отказ: пароль не подходит".
QString keyLine(const fleet_report::Row& row)
{
    const QString text = row.message.isEmpty() ? row.result : row.result + QStringLiteral(": ") + row.message;
    return texts::kFleetKeyLine.arg(row.site, text);
}
} // namespace

FleetPage::FleetPage(PageHost& host, Links links) : host_(host), links_(std::move(links)) {}

void FleetPage::build()
{
    if (FleetTable)
        return;  // built already
    QWidget* page = this;
    FleetCaption = named(new ElidedLabel(page), "FleetCaption");
    FleetCaption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    FleetReport = named(new ElidedLabel(page), "FleetReport");
    FleetReport->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    FleetTable = named(new QTableWidget(0, 6, page), "FleetTable");
    FleetTable->setHorizontalHeaderLabels({QStringLiteral("Объект"), QStringLiteral("Номер ключа"),
                                           QStringLiteral("Список"), QStringLiteral("Результат"),
                                           QStringLiteral("Когда"), QStringLiteral("Причина")});
    FleetTable->verticalHeader()->setVisible(false);
    FleetTable->verticalHeader()->setDefaultSectionSize(17);
    FleetTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    FleetTable->setSelectionMode(QAbstractItemView::SingleSelection);
    FleetTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FleetTable->setWordWrap(false);
    FleetTable->setAccessibleName(QStringLiteral("Объекты"));
    // What a run came to is seen first: the site, its result, when, and
    // from the page's edge on, why; the key's number and its list follow
    // the reason (shown in this order, the columns keep their numbers). A
    // site, a reason or a list name longer than its column ends in "...",
    // whole in its tooltip.
    QHeaderView* header = FleetTable->horizontalHeader();
    header->moveSection(3, 1);  // Результат
    header->moveSection(4, 2);  // Когда
    header->moveSection(5, 3);  // Причина
    const QFontMetrics metrics = header->fontMetrics();
    const int pad = 18;  // the sort arrow and the margins
    FleetTable->setColumnWidth(1, metrics.horizontalAdvance(QStringLiteral("89031234567")) + pad);
    FleetTable->setColumnWidth(2, metrics.horizontalAdvance(QStringLiteral("Список")) + pad);
    FleetTable->setColumnWidth(3, metrics.horizontalAdvance(QStringLiteral("не подключился")) + pad);
    FleetTable->setColumnWidth(4, metrics.horizontalAdvance(QStringLiteral("2026-12-31 23:59:59")) + pad);
    const int margins = 4 + 4;  // the page layout's, below
    const int room = parentWidget()->width() - margins - 2 * FleetTable->frameWidth()
                     - FleetTable->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, FleetTable);
    const int others = FleetTable->columnWidth(3) + FleetTable->columnWidth(4);
    FleetTable->setColumnWidth(0, qMax(metrics.horizontalAdvance(QStringLiteral("Объект")) + pad, room - others));
    // The reason gets the page's width: a long one shows whole once the
    // table is scrolled to it.
    FleetTable->setColumnWidth(5, room);
    // Sorted by a click on a column's header, by the window itself, so that a
    // result arriving during a run goes to its place (fleet_page.cpp).
    header->setSectionsClickable(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setSortIndicatorShown(true);
    FleetSearch = named(new QLineEdit(page), "FleetSearch");
    FleetSearch->setClearButtonEnabled(true);
    FleetSearch->setPlaceholderText(QStringLiteral("объект, номер или результат"));

    auto* search = new QHBoxLayout;
    search->addWidget(labelFor(page, QStringLiteral("Поиск"), FleetSearch));
    search->addWidget(FleetSearch, 1);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(3);
    layout->addWidget(FleetCaption);
    layout->addWidget(FleetReport);
    layout->addWidget(FleetTable, 1);
    layout->addLayout(search);
    connectPage();
}

void FleetPage::connectPage()
{
    auto guarded = [this](auto handler) { return [this, handler](auto... args) { host_.Guard([&] { handler(args...); }); }; };
    connect(FleetTable, &QTableWidget::cellDoubleClicked, this,
            guarded([this](int row, int) { FleetTableDoubleClick(row); }));
    connect(FleetTable->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            guarded([this](int column, Qt::SortOrder order) { FleetSort(column, order); }));
    connect(FleetSearch, &QLineEdit::textChanged, this, guarded([this](const QString&) { FleetSearchChange(); }));
    // A fleet file opened before (the page not shown then) shows now.
    showFleet();
}

// ---------------------------------------------------------------- the table

const fleet_report::Row* FleetPage::Fleet_row(const QString& site) const
{
    for (const fleet_report::Row& r : fleetRows_)
        if (r.site == site)
            return &r;
    return nullptr;
}

void FleetPage::showFleet()
{
    if (!FleetTable)
        return;  // the page shows the fleet when it is built
    FleetTable->setRowCount(0);
    for (int i = 0; i < fleetKeys_.size(); ++i) {
        const fleet::Key& k = fleetKeys_.at(i);
        const int at = FleetTable->rowCount();
        FleetTable->insertRow(at);
        auto* site = new QTableWidgetItem(k.site);
        site->setData(Qt::UserRole, i);
        site->setToolTip(k.site);
        if (k.bad) {
            // The line or a file it names has a problem: the log says which.
            site->setForeground(Qt::red);
            site->setToolTip(k.site + u'\n' + texts::kFleetBadLines.arg(k.line));
        }
        auto* list = new QTableWidgetItem(k.listName);
        list->setToolTip(k.listName);
        FleetTable->setItem(at, kSite, site);
        FleetTable->setItem(at, kNumber, new QTableWidgetItem(k.number));
        FleetTable->setItem(at, kList, list);
        FleetTable->setItem(at, kResult, new QTableWidgetItem);
        FleetTable->setItem(at, kWhen, new QTableWidgetItem);
        FleetTable->setItem(at, kReason, new QTableWidgetItem);
        if (const fleet_report::Row* r = Fleet_row(k.site))
            showResult(at, *r);
    }
    if (fleetSortColumn_ >= 0)
        FleetTable->sortItems(fleetSortColumn_, fleetSortOrder_);
    FleetSearchChange();
}

void FleetPage::showResult(int at, const fleet_report::Row& row)
{
    // The reason, longer than its column, is whole in its tooltip and in the result's.
    FleetTable->item(at, kResult)->setText(row.result);
    FleetTable->item(at, kResult)->setToolTip(row.message);
    FleetTable->item(at, kWhen)->setText(row.when);
    FleetTable->item(at, kReason)->setText(row.message);
    FleetTable->item(at, kReason)->setToolTip(row.message);
}

void FleetPage::showFleetRow(const fleet_report::Row& row)
{
    bool known = false;
    for (fleet_report::Row& r : fleetRows_) {
        if (r.site == row.site) {
            r = row;
            known = true;
        }
    }
    if (!known)
        fleetRows_ << row;
    if (!FleetTable)
        return;  // the page shows the row when it is built
    for (int at = 0; at < FleetTable->rowCount(); ++at) {
        if (FleetTable->item(at, kSite)->text() != row.site)
            continue;
        showResult(at, row);
    }
    if (fleetSortColumn_ == kResult || fleetSortColumn_ == kWhen || fleetSortColumn_ == kReason)
        FleetTable->sortItems(fleetSortColumn_, fleetSortOrder_);
    FleetSearchChange();
}

void FleetPage::showFleetCaption()
{
    if (!FleetTable)
        return;
    FleetReport->setText(fleetReportName_.isEmpty() ? QString() : texts::kFleetReportShown.arg(fleetReportName_));
    FleetReport->setToolTip(FleetReport->text());
    if (fleetFile_.isEmpty()) {
        FleetCaption->setText(texts::kFleetNoFileYet);
        return;
    }
    QString text = fleetSummary_;
    int shown = 0;
    for (int r = 0; r < FleetTable->rowCount(); ++r)
        shown += FleetTable->isRowHidden(r) ? 0 : 1;
    if (shown != FleetTable->rowCount())
        text += texts::kListShown.arg(shown);
    FleetCaption->setText(text);
    FleetCaption->setToolTip(text);
}

void FleetPage::FleetSort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= FleetTable->columnCount())
        return;
    fleetSortColumn_ = column;
    fleetSortOrder_ = order;
    FleetTable->sortItems(column, order);
}

void FleetPage::FleetSearchChange()
{
    if (!FleetTable)
        return;
    const QString search = FleetSearch->text().trimmed();
    for (int r = 0; r < FleetTable->rowCount(); ++r) {
        bool match = search.isEmpty();
        for (int c = 0; c < FleetTable->columnCount() && !match; ++c)
            match = FleetTable->item(r, c)->text().contains(search, Qt::CaseInsensitive);
        FleetTable->setRowHidden(r, !match);
    }
    showFleetCaption();
}

// ---------------------------------------------------------------- the fleet file

void FleetPage::Open_fleetClick()
{
    if (host_.jobs().operationRunning())
        return;  // the run's keys stay as they are until it ends
    const QString name = host_.dialogs().openFileName(host_.dialogParent(), texts::kFleetFileFilter, 1, QStringLiteral("*.csv"));
    if (name.isEmpty())
        return;
    if (Open_fleet_file(name) && !host_.engine().firmwareTransferring())
        host_.showPage(kFleetPage);
}

bool FleetPage::Open_fleet_file(const QString& path)
{
    // A line without a password takes the key's factory one, as gsm-key
    // does without --password: never the "Пароль" box, which a double-click
    // on another fleet's row may have filled.
    const fleet::ReadResult read = fleet::readFile(path, factory::kPassword);
    for (const QString& m : read.messages())
        host_.AddLog(m);
    for (const QString& w : read.warningMessages())
        host_.AddLog(w);
    if (!read.fileError.isEmpty()) {
        host_.dialogs().message(host_.dialogParent(), read.fileError);  // the table stays as it is
        return false;
    }
    host_.AddLog(read.summary());
    fleetFile_ = QFileInfo(path).absoluteFilePath();
    // The caption names the file without its folder.
    fleetSummary_ = read.summary().replace(path, QFileInfo(path).fileName());
    fleetKeys_ = read.keys;
    fleetRows_.clear();
    fleetReportName_.clear();
    const QString report = newestReport(fleetFile_);
    if (!report.isEmpty()) {
        const fleet_report::ReadResult earlier = fleet_report::readFile(report);
        if (earlier.ok()) {
            fleetRows_ = earlier.rows;
            fleetReportName_ = QFileInfo(report).fileName();
            host_.AddLog(texts::kFleetReportFound.arg(fleetReportName_));
        } else {
            host_.AddLog(earlier.error);
        }
    }
    showFleet();
    emit fleetChanged();
    return true;
}

void FleetPage::Save_reportClick()
{
    if (fleetFile_.isEmpty()) {
        host_.AddLog(texts::kFleetReportNothing);
        return;
    }
    // One row per key of the file, in its order: the last result known, or
    // the key alone when it has none yet.
    QList<fleet_report::Row> rows;
    for (const fleet::Key& k : std::as_const(fleetKeys_)) {
        if (const fleet_report::Row* r = Fleet_row(k.site)) {
            rows << *r;
        } else {
            fleet_report::Row bare;
            bare.site = k.site;
            bare.number = k.number;
            rows << bare;
        }
    }
    const QString suggested = QFileInfo(fleetFile_).absoluteDir().filePath(fleet_report::fileName(QDateTime::currentDateTime()));
    QString name = host_.dialogs().saveFileName(host_.dialogParent(), texts::kFleetReportFilter, suggested);
    if (name.isEmpty())
        return;
    if (QFileInfo(name).suffix().isEmpty())
        name += QStringLiteral(".csv");
    const QString failed = files::save(name, fleet_report::write(rows));
    if (!failed.isEmpty()) {
        host_.AddLog(failed);
        host_.dialogs().message(host_.dialogParent(), failed);
        return;
    }
    host_.AddLog(texts::kFleetReportSaved.arg(QDir::toNativeSeparators(name)));
}

// ---------------------------------------------------------------- one key by hand

void FleetPage::FleetTableDoubleClick(int row)
{
    if (row < 0 || row >= FleetTable->rowCount())
        return;
    const int index = FleetTable->item(row, kSite)->data(Qt::UserRole).toInt();
    if (index < 0 || index >= fleetKeys_.size())
        return;
    const fleet::Key& key = fleetKeys_.at(index);
    if (key.number.size() != 11 || key.password.isEmpty()) {
        host_.AddLog(texts::kFleetRowNotUsable.arg(key.site).arg(key.line));
        return;
    }
    links_.fillKeyBoxes(key.number, key.password);
    if (!fleetModemFree())
        return;
    // The other pages then work on this key: the list page shows the boxes
    // filled and the connection under way.
    if (!host_.engine().firmwareTransferring())
        host_.showPage(kUserPage);
    links_.connect();
}

// ---------------------------------------------------------------- the run

bool FleetPage::fleetModemFree()
{
    if (host_.jobs().commandWaiting())
        return false;
    // The keys are called in through the modem; a key already on the line
    // (on the cable, or joined by hand) would take the modem's commands.
    const LinkState link = host_.engine().linkState();
    if (link.keyReady && link.viaModem) {
        host_.AddLog(texts::kFleetDisconnectFirst);
        return false;
    }
    if (!link.answering || !link.viaModem) {
        host_.AddLog(texts::kFleetNoModem.arg(host_.engine().portName()));
        return false;
    }
    return true;
}

void FleetPage::Run_fleetClick() { runFleet(false); }

void FleetPage::Retry_fleetClick() { runFleet(true); }

void FleetPage::runFleet(bool onlyFailed)
{
    if (fleetFile_.isEmpty()) {
        host_.AddLog(texts::kFleetNoFileYet);
        return;
    }
    if (!fleetModemFree())
        return;
    // As gsm-key fleet sync: keys with problems in the file, or with nothing
    // to write, are not called; their rows say why. A retry carries the rows
    // of the keys already done. The keys to run have a row too, which the
    // run replaces where it stands: the report keeps the file's order.
    ops::FleetPickRules rules;
    rules.onlyFailed = onlyFailed;
    rules.earlier = fleetRows_;
    ops::FleetPick pick = ops::pickFleetKeys(fleetKeys_, rules);
    if (pick.keys.isEmpty()) {
        host_.AddLog(onlyFailed && pick.done > 0 ? texts::kFleetNothingFailed : texts::kFleetNothingToDo);
        return;
    }
    // Every key's server is brought up on this port: a box that holds no
    // number ends the handler here (the standard error display), before
    // anything is asked or sent.
    static_cast<void>(StrToInt(links_.serverPort()));
    // The folder first, so that the question can say where the backups go.
    const QString folderStart = fleetBackupDir_.isEmpty() ? QFileInfo(fleetFile_).absolutePath() : fleetBackupDir_;
    const QString backupDir = host_.dialogs().existingFolder(host_.dialogParent(), texts::kFleetBackupFolder, folderStart);
    if (backupDir.isEmpty())
        return;
    fleetBackupDir_ = backupDir;
    if (!QFileInfo(backupDir).isDir()) {
        // A share not mounted would make every key's backup its first, with
        // nothing to tell another key from it: made only when the user says so.
        const QString shown = QDir::toNativeSeparators(backupDir);
        if (!host_.dialogs().question(host_.dialogParent(), texts::kFleetCreateFolderQuestion.arg(shown)))
            return;
        if (QFileInfo::exists(backupDir) || !QDir().mkpath(backupDir)) {
            host_.AddLog(texts::kBackupFolderNotCreated.arg(shown));
            host_.dialogs().message(host_.dialogParent(), texts::kBackupFolderNotCreated.arg(shown));
            return;
        }
        host_.AddLog(texts::kBackupFolderCreated.arg(shown));
    }
    // Once more with the folder: a carried row whose backup path the sheet
    // lost names the site's newest backup no later than the row's time.
    rules.backupDir = backupDir;
    pick = ops::pickFleetKeys(fleetKeys_, rules);
    const QList<fleet::Key>& keys = pick.keys;
    QStringList question{(onlyFailed ? texts::kFleetRetryQuestion : texts::kFleetRunQuestion).arg(sitesGenitive(keys.size())),
                         runPlan(keys, backupDir)};
    if (pick.done > 0)
        question << texts::kFleetSkipDone.arg(pick.done);
    if (pick.bad > 0)
        question << texts::kFleetSkipBad.arg(pick.bad);
    if (pick.nothing > 0)
        question << texts::kFleetSkipNothing.arg(pick.nothing);
    if (!host_.dialogs().question(host_.dialogParent(), question.join(QLatin1Char('\n'))))
        return;
    // A report of the same second (a retry right after a run that ended at
    // once) is not overwritten: the new one takes the next free second, so
    // that the newest still sorts last by name.
    QString reportPath;
    for (QDateTime at = QDateTime::currentDateTime(); reportPath.isEmpty() || QFileInfo::exists(reportPath); at = at.addSecs(1))
        reportPath = QFileInfo(fleetFile_).absoluteDir().filePath(fleet_report::fileName(at));
    if (const files::SaveTarget target = files::saveTarget(reportPath); !target.ok()) {
        host_.AddLog(target.error);
        host_.dialogs().message(host_.dialogParent(), target.error);
        return;
    }

    ops::FleetSettings settings;
    settings.sync = true;
    settings.backupDir = backupDir;
    settings.serverPort = links_.serverPort();
    auto* run = new ops::FleetRunOp(host_.engine(), keys, settings, reportPath, pick.rows);
    // The keys of this run show no result until theirs comes.
    fleetRows_ = pick.standing;
    fleetReportName_ = QFileInfo(reportPath).fileName();
    showFleet();
    connect(run, &ops::FleetRunOp::keyEnded, this, [this](const fleet_report::Row& row) {
        host_.AddLog(keyLine(row));
        showFleetRow(row);
    });
    auto showStep = [this](const ops::FleetProgress& p) {
        // "ключ 3 из 57, осталось примерно 1 ч 20 мин" over "Мира 1: синхронизация списка".
        host_.jobs().box()->showCounted(p.count, p.index - 1, p.total, p.siteStep());
    };
    connect(run, &ops::FleetRunOp::turnStep, this, showStep);
    // "Мира 1: ждем звонка ключа: 84 с", a second at a time.
    connect(run, &ops::FleetRunOp::callCountdown, this, showStep);
    host_.jobs().runFollowed(run, texts::kFleetRunTitle, [this, run, reportPath](const ops::Result& result) {
        fleetRows_ = run->rows();  // the keys not reached say so too
        showFleet();
        QStringList lines = result.texts;
        if (result.outcome == ops::Outcome::Cancelled)
            lines.prepend(texts::kFleetRunTitle + texts::kOutcomeCancelled);
        else if (run->modemFailed())
            lines.prepend(texts::kFleetRunTitle + QStringLiteral(": ") + texts::kFleetModemDown);
        lines << tally(fleetRows_);
        if (!run->reportFailed())
            lines << texts::kFleetReportSaved.arg(QDir::toNativeSeparators(reportPath));
        for (const QString& line : std::as_const(lines))
            host_.AddLog(line);
        // The run may end inside an analysis pass: the message box, which
        // runs an event loop of its own, opens once the pass is over.
        const QString message = lines.join(QLatin1Char('\n'));
        QTimer::singleShot(0, this, [this, message] { host_.dialogs().message(host_.dialogParent(), message); });
    });
}
