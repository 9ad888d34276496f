#pragma once

#include <QElapsedTimer>
#include <QProgressBar>
#include <QString>

class QTimer;

// A progress bar that runs by itself from minimum to maximum over a given duration.
class ProgressBar : public QProgressBar {
    Q_OBJECT

public:
    explicit ProgressBar(QWidget* parent = nullptr);

    // Range and style.
    void setup_GUI();

    int steps = 1;          // maximum minus minimum, at least 1; set at each start
    int minIntervalMs = 50; // smallest timer interval
    QTimer* timer;          // repeating; each timeout is one step
    QElapsedTimer elapsed;  // started at each start
    int durationMs = 10000; // from start to full bar

signals:
    // Once per run, when the duration has passed.
    void finished();

public slots:
    // Shows the bar with the text format and runs it in duration seconds; a negative
    // duration keeps the previous one.
    void startAutoProgress(QString format, double duration);
    // A timed run that stands in for a transfer until the transfer reports: it moves as the
    // run above but stops at `ceiling`, where the transfer's own progress takes over.
    void startAutoProgress(QString format, double duration, int ceiling);
    void startAutoProgress(QString format);
    // Restarts with the current text and duration.
    void startAutoProgress();
    // One timer step: the value follows the elapsed time.
    void increase();

    // What a transfer reports: stops any timed run and shows the phase's percentage in this
    // format (e.g. "Writing %p%" reads "Writing 40%"). The phase fills its share of the bar,
    // from share_from to share_to (fractions of what the timed run left), and the fill never
    // goes back between two starts: a timed run hands over where it stands.
    void showProgress(const QString& format, int percent, double share_from = 0.0,
                      double share_to = 1.0);
    // A transfer that failed: the timed run stops, the bar turns red where it stood and
    // shows the format. Any start returns it to its normal look.
    void showFailure(const QString& format);
    // Back to the normal look at the minimum, hidden.
    void clearFailure();
    // The end of a run that went well: the timed run stops, the bar is full and shows the
    // format; a screen reader is told.
    void showEnd(const QString& format);

public:
    bool showsFailure() const { return failed; }

private:
    void set_failed(bool failure);
    // Tells a screen reader when the words the bar shows have changed (its accessible name):
    // the format given, before its percentage is filled in.
    void tell_text(const QString& words);
    bool failed = false;
    QString told_words;
    int ceiling_ = -1;       // where the timed run stops; -1: at the maximum
    int handed_over_at = -1; // the fill when the transfer's first report came; -1: none yet
};
