#include "pulse_dialog.h"

#include "dialogs.h"
#include "engine/values/convert.h"
#include "input_limit.h"
#include "main_window.h"
#include "engine/values/conf_block.h"
#include "engine/values/texts.h"

#include <QChart>
#include <QCloseEvent>
#include <QChartView>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QMessageBox>
#include <QPen>
#include <QValueAxis>
#include <QVBoxLayout>

#include <exception>

namespace {

// Milliseconds per unit, by item index of the unit lists.
constexpr std::int32_t kUnitMs[] = {1, 1000, 60000, 3600000};
// The largest number each unit shows in a four-digit box, in milliseconds.
constexpr std::uint32_t kLargestShown[] = {9999u, 9999000u, 599940000u};

QComboBox* unitList(QWidget* parent, const char* name)
{
    auto* list = new QComboBox(parent);
    list->setObjectName(QLatin1String(name));
    list->addItems({QStringLiteral("мсек"), QStringLiteral("сек"), QStringLiteral("мин"), QStringLiteral("час")});
    list->setCurrentIndex(0);
    return list;
}

QLineEdit* numberBox(QWidget* parent, const char* name, int maxLength)
{
    auto* box = new QLineEdit(QStringLiteral("1"), parent);
    box->setObjectName(QLatin1String(name));
    limitTyping(box, maxLength);
    box->setMaximumWidth(60);
    return box;
}

}  // namespace

TForm3::TForm3(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Параметры импульса"));

    // The chart's place: its room in the dialog, and its turn first in the
    // tab order. The chart itself is made when the dialog first shows.
    chartPlace_ = new QWidget(this);
    new QVBoxLayout(chartPlace_);
    chartPlace_->layout()->setContentsMargins(0, 0, 0, 0);

    act_time = numberBox(this, "act_time", 4);
    act_mul = unitList(this, "act_mul");
    pause_time = numberBox(this, "pause_time", 4);
    pause_mul = unitList(this, "pause_mul");
    povtor = numberBox(this, "povtor", 3);

    // Screen readers name every control after its caption.
    auto label = [this](const QString& caption, QWidget* buddy) {
        auto* l = new QLabel(caption, this);
        l->setBuddy(buddy);
        buddy->setAccessibleName(caption);
        return l;
    };
    act_mul->setAccessibleName(QStringLiteral("Единица длительности импульса"));
    pause_mul->setAccessibleName(QStringLiteral("Единица длительности паузы"));

    auto* layout = new QGridLayout(this);
    layout->addWidget(chartPlace_, 0, 0, 1, 5);
    layout->addWidget(label(QStringLiteral("Длительность импульса"), act_time), 1, 0, 1, 2);
    layout->addWidget(label(QStringLiteral("Длительность паузы"), pause_time), 1, 2, 1, 2);
    layout->addWidget(label(QStringLiteral("Число повторений"), povtor), 1, 4);
    layout->addWidget(act_time, 2, 0);
    layout->addWidget(act_mul, 2, 1);
    layout->addWidget(pause_time, 2, 2);
    layout->addWidget(pause_mul, 2, 3);
    layout->addWidget(povtor, 2, 4);

    auto on = [this](auto* sender, auto signal, void (TForm3::*handler)()) {
        connect(sender, signal, this, [this, handler] { guard([this, handler] { (this->*handler)(); }); });
    };
    on(act_time, &QLineEdit::textChanged, &TForm3::act_timeChange);
    on(pause_time, &QLineEdit::textChanged, &TForm3::pause_timeChange);
    on(povtor, &QLineEdit::textChanged, &TForm3::povtorChange);
    // Only the user's choice counts; an index set while loading fires nothing.
    on(act_mul, &QComboBox::activated, &TForm3::act_mulChange);
    on(pause_mul, &QComboBox::activated, &TForm3::pause_mulChange);
}

void TForm3::buildChart()
{
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setTitle(QString());
    chart->setBackgroundVisible(false);
    chart->setPlotAreaBackgroundVisible(false);
    Series1 = new QLineSeries;
    Series1->setObjectName(QStringLiteral("Series1"));
    Series1->setPen(QPen(Qt::green, 2));
    chart->addSeries(Series1);
    axisX_ = new QValueAxis;
    axisY_ = new QValueAxis;
    axisY_->setRange(-1, 2);
    axisX_->setRange(0, 1);
    chart->addAxis(axisX_, Qt::AlignBottom);
    chart->addAxis(axisY_, Qt::AlignLeft);
    Series1->attachAxis(axisX_);
    Series1->attachAxis(axisY_);
    axisX_->setVisible(false);
    axisY_->setVisible(false);
    Chart = new QChartView(chart, chartPlace_);
    Chart->setObjectName(QStringLiteral("Chart"));
    Chart->setRenderHint(QPainter::Antialiasing);
    Chart->setMinimumSize(420, 180);
    Chart->setAccessibleName(QStringLiteral("Импульсы реле"));
    chartPlace_->layout()->addWidget(Chart);
    // A new widget comes last in the tab order: the chart takes its place's
    // turn, ahead of the boxes, so that it has the focus as the dialog opens.
    chartPlace_->setFocusPolicy(Qt::TabFocus);
    setTabOrder(chartPlace_, Chart);
    chartPlace_->setFocusPolicy(Qt::NoFocus);
}

void TForm3::setVisible(bool visible)
{
    if (visible && !Chart)
        buildChart();
    QDialog::setVisible(visible);
}

void TForm3::guard(const std::function<void()>& handler)
{
    if (auto* form = qobject_cast<TForm1*>(parentWidget())) {
        form->Guard(handler);
        return;
    }
    try {
        handler();
    } catch (const std::exception& e) {
        QMessageBox::critical(this, windowTitle(), QString::fromUtf8(e.what()));
    }
}

ConfBlock TForm3::Edit(const ConfBlock& block, Dialogs& dialogs)
{
    block_ = block;
    // The dialog has no Cancel: it stores every change as it is typed, so
    // however it ends (the close button, Escape, hidden by the program) what
    // it stored stays.
    dialogs.showModal(this);
    return block_;
}

void TForm3::closeEvent(QCloseEvent* event)
{
    event->accept();
    done(QDialog::Accepted);
}

void TForm3::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    guard([this] { FormShow(); });
}

void TForm3::FormShow()
{
    Load_data();
    Add_grafh();
}

void TForm3::loadDuration(std::uint32_t ms, QComboBox* unit, QLineEdit* box, std::int32_t& factor)
{
    // The smallest unit in which four digits hold the value; beyond 9999
    // minutes the value is shown in whole hours (at most 1193), like the
    // other units rounded down.
    int index = 3;
    for (int i = 0; i < 3; ++i)
        if (ms <= kLargestShown[i]) {
            index = i;
            break;
        }
    unit->setCurrentIndex(index);
    factor = kUnitMs[index];
    box->setText(QString::number(ms / std::uint32_t(kUnitMs[index])));
}

void TForm3::Load_data()
{
    Data_loaded = false;
    loadDuration(conf::get(block_.data(), conf::Pulse_ms, 4), act_mul, act_time, Act_factor);
    loadDuration(conf::get(block_.data(), conf::Pause_ms, 4), pause_mul, pause_time, Pause_factor);
    povtor->setText(QString::number(block_[conf::Repeats]));
    Data_loaded = true;
}

void TForm3::Add_grafh()
{
    if (!Data_loaded)
        return;
    // All three texts are converted and checked before anything changes, so
    // a rejected entry leaves the chart and the block as they were.
    const std::int64_t pulse = std::int64_t(StrToInt(act_time->text())) * Act_factor;
    const std::int32_t count = StrToInt(povtor->text());
    const std::int64_t pause = std::int64_t(StrToInt(pause_time->text())) * Pause_factor;
    if (pulse < 0 || pause < 0 || count < 0)
        throw HandlerError(texts::kPulseNegative);
    if (pulse > kMaxDurationMs || pause > kMaxDurationMs)
        throw HandlerError(texts::kPulseTooLong);
    const std::int64_t period = pulse + pause;

    conf::put(block_.data(), conf::Pulse_ms, 4, std::uint32_t(pulse));
    conf::put(block_.data(), conf::Pause_ms, 4, std::uint32_t(pause));
    block_[conf::Repeats] = std::uint8_t(count);
    if (!Series1)
        return;  // not shown yet: the train is drawn when it is (FormShow)
    Series1->clear();

    // A square wave that starts high: high for the pulse, low for the pause.
    // The positions are computed in 64 bits, so a long train never wraps.
    QList<QPointF> points;
    points.reserve(4 * count);
    for (std::int64_t i = 0; i < count; ++i) {
        const double start = double(i * period);
        points << QPointF(start, 1.0) << QPointF(start + double(pulse), 1.0)
               << QPointF(start + double(pulse), 0.0) << QPointF(double((i + 1) * period), 0.0);
    }
    Series1->replace(points);
    const double end = double(count * period);
    axisX_->setRange(0, end > 0 ? end : 1);
}

void TForm3::act_timeChange()
{
    if (act_time->text().isEmpty())
        act_time->setText(QStringLiteral("1"));
    Add_grafh();
}

void TForm3::pause_timeChange()
{
    if (pause_time->text().isEmpty())
        pause_time->setText(QStringLiteral("1"));
    Add_grafh();
}

void TForm3::povtorChange()
{
    if (povtor->text().isEmpty())
        povtor->setText(QStringLiteral("1"));
    bool ok = false;
    if (povtor->text().toLongLong(&ok) > 255 && ok)
        povtor->setText(QStringLiteral("255"));
    Add_grafh();
}

void TForm3::act_mulChange()
{
    const int index = act_mul->currentIndex();
    if (index >= 0 && index < 4)
        Act_factor = kUnitMs[index];
    Add_grafh();
}

void TForm3::pause_mulChange()
{
    const int index = pause_mul->currentIndex();
    if (index >= 0 && index < 4)
        Pause_factor = kUnitMs[index];
    Add_grafh();
}
