#pragma once
// The page of a service company's sites: the fleet file, its keys in a
// table beside their results, a key called from its row, the run over all
// of them (or those that failed) and its report. The page's controls are
// made when it is first shown; the file and the results known before are
// shown then.

#include "engine/files/fleet_file.h"
#include "engine/files/fleet_report.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class PageHost;
class QLabel;
class QLineEdit;
class QTableWidget;

class FleetPage : public QWidget {
    Q_OBJECT
public:
    // What the page asks of the page beside it when a row's key is called.
    struct Links {
        // The key's SIM number and password into the boxes of the list page.
        std::function<void(const QString& number, const QString& password)> fillKeyBoxes;
        // Connect through the modem, as "Соединиться" does.
        std::function<void()> connect;
        // The text of the "Порт сервера" box.
        std::function<QString()> serverPort;
    };
    FleetPage(PageHost& host, Links links);

    // The page's controls, once: at the page's first showing.
    void build();

    void Open_fleetClick();
    // Opens a fleet file: its problems to the log, its keys into the table
    // with the results of the newest report beside it. False when refused.
    bool Open_fleet_file(const QString& path);
    void Run_fleetClick();
    void Retry_fleetClick();
    void Save_reportClick();
    // A row's key number and password into the boxes, and Connect through the modem.
    void FleetTableDoubleClick(int row);
    void FleetSort(int column, Qt::SortOrder order);
    void FleetSearchChange();

    // The fleet file open now ("" for none) and the report row of each site
    // known so far (from the newest report, then from the runs).
    const QString& Fleet_file() const { return fleetFile_; }
    const fleet_report::Row* Fleet_row(const QString& site) const;
    // The backups' folder of the runs, kept in the settings file.
    const QString& backupDir() const { return fleetBackupDir_; }
    void setBackupDir(const QString& dir) { fleetBackupDir_ = dir; }

signals:
    // A fleet file was opened: what the menu may start has changed.
    void fleetChanged();

private:
    // The page's controls, once it is built: their handlers, and the fleet
    // file and results known so far shown on them.
    void connectPage();
    // The table shows the keys of the fleet file and their results.
    void showFleet();
    void showFleetRow(const fleet_report::Row& row);
    void showResult(int tableRow, const fleet_report::Row& row);
    void showFleetCaption();
    // The run over the fleet's keys: all of them, or those not yet "готово".
    void runFleet(bool onlyFailed);
    // No job runs and the modem is free for a fleet's key (else the log says why).
    bool fleetModemFree();

    PageHost& host_;
    Links links_;
    QLabel* FleetCaption = nullptr;      // the fleet file and its counts
    QLabel* FleetReport = nullptr;       // the report whose results are shown
    QTableWidget* FleetTable = nullptr;  // site, key number, list, result, when
    QLineEdit* FleetSearch = nullptr;    // text to look for in any column

    QString fleetFile_;
    QString fleetSummary_;                                  // "Файл объектов ...: 57 объектов"
    QString fleetReportName_;                               // the report whose results are shown
    QList<fleet::Key> fleetKeys_;
    QList<fleet_report::Row> fleetRows_;                    // one per site with a result, in report order
    QString fleetBackupDir_;                                // the backups' folder, kept in the settings file
    int fleetSortColumn_ = -1;
    Qt::SortOrder fleetSortOrder_ = Qt::AscendingOrder;
};
