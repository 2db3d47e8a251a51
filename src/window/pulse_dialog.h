#pragma once
// TForm3: the relay pulse dialog. It edits the pulse train fields of the
// configuration block directly (pulse, pause, repetitions) and draws the
// train as a square wave.

#include <QDialog>

#include <cstdint>
#include <functional>

class QChart;
class QChartView;
class QComboBox;
class QLineEdit;
class QLineSeries;
class QValueAxis;

class TForm3 : public QDialog {
    Q_OBJECT
public:
    // confBlock: the 60-byte configuration block the dialog works on. When the
    // parent is the main window, errors go to its standard error display.
    explicit TForm3(std::uint8_t* confBlock, QWidget* parent = nullptr);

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

private:
    void buildChart();
    void guard(const std::function<void()>& handler);
    void loadDuration(std::uint32_t ms, QComboBox* unit, QLineEdit* box, std::int32_t& factor);

    std::uint8_t* block_;
    QWidget* chartPlace_ = nullptr;  // holds the chart once it is built
    QValueAxis* axisX_ = nullptr;
    QValueAxis* axisY_ = nullptr;
};
