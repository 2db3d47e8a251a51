#pragma once
// TForm3: the relay pulse dialog. It takes a configuration block, edits its
// pulse train fields (pulse, pause, repetitions), draws the train as a
// square wave, and gives the block back.

#include "engine/values/conf_block.h"

#include <QDialog>

#include <array>
#include <cstdint>
#include <functional>

class QChart;
class QChartView;
class QComboBox;
class QLineEdit;
class QLineSeries;
class QValueAxis;
class Dialogs;

// The 60-byte configuration block as a value.
using ConfBlock = std::array<std::uint8_t, conf::kSize>;

class TForm3 : public QDialog {
    Q_OBJECT
public:
    // When the parent is the main window, errors go to its standard error display.
    explicit TForm3(QWidget* parent = nullptr);

    // Shows the dialog modally through dialogs on a copy of block and gives
    // the copy back as the user left it, however it was closed: it stores
    // each change as it is typed and has no OK or Cancel button.
    ConfBlock Edit(const ConfBlock& block, Dialogs& dialogs);
    // The block as the dialog holds it now: each change the user makes is
    // stored into it at once.
    const ConfBlock& Block() const { return block_; }

    QLineEdit* act_time = nullptr;
    QComboBox* act_mul = nullptr;
    QLineEdit* pause_time = nullptr;
    QComboBox* pause_mul = nullptr;
    QLineEdit* povtor = nullptr;
    // The drawn train: built when the dialog is first shown, so that start-up
    // does not pay for the chart library's first use. Null before that.
    QChartView* Chart = nullptr;
    QLineSeries* Series1 = nullptr;

    std::int32_t Act_factor = 1;    // milliseconds per unit of the pulse
    std::int32_t Pause_factor = 1;  // milliseconds per unit of the pause
    bool Data_loaded = true;        // false while Load_data fills the controls

    void FormShow();
    void Load_data();
    void Add_grafh();
    void act_timeChange();
    void pause_timeChange();
    void povtorChange();
    void act_mulChange();
    void pause_mulChange();

    // The longest duration the block holds, in milliseconds.
    static constexpr std::int64_t kMaxDurationMs = 0xFFFFFFFFLL;

    // Showing the dialog builds its chart first, before the dialog takes its size.
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    // The close button keeps what the dialog stored, as before.
    void closeEvent(QCloseEvent* event) override;

private:
    void buildChart();
    void guard(const std::function<void()>& handler);
    void loadDuration(std::uint32_t ms, QComboBox* unit, QLineEdit* box, std::int32_t& factor);

    ConfBlock block_{};
    QWidget* chartPlace_ = nullptr;  // holds the chart once it is built
    QValueAxis* axisX_ = nullptr;
    QValueAxis* axisY_ = nullptr;
};
