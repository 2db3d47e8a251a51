#pragma once
// The box that follows a long job on the key (writing a list, a backup, a
// restore, a run over a fleet of keys): "k из n", what is being done now, a bar, and "Отмена", which
// stops the job after the command under way. It opens over the main window
// without a nested event loop; the end of the job closes it.

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

class OperationBox : public QDialog {
    Q_OBJECT
public:
    explicit OperationBox(QWidget* parent = nullptr);

    // Shows the box for a new job, with title as its first line.
    void begin(const QString& title);
    // done of total steps (total 0: not known yet), and the step under way.
    void showProgress(int done, int total, const QString& text);
    // A count the job words itself ("ключ 3 из 57, осталось примерно 5 мин"),
    // done of total for the bar, and the step under way.
    void showCounted(const QString& count, int done, int total, const QString& text);
    // "Отмена" was pressed: the box says so until the job ends.
    void stopping();

    QLabel* Title = nullptr;
    QLabel* Step = nullptr;     // "3 из 12"
    QLabel* What = nullptr;     // the step under way, e.g. the number being written
    QProgressBar* Bar = nullptr;
    QPushButton* Cancel = nullptr;

signals:
    void cancelRequested();

protected:
    // Esc and the close box ask to stop, as "Отмена" does; the box stays
    // until the job has ended.
    void reject() override;
};
