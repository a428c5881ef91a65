#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QTextDocument;

// Copies a document's raw text in slices of about a quarter millisecond between events, so a key
// pressed meanwhile never waits for the whole 20 MB. A change before the part already copied
// cuts the copy back to that point; a change after it is simply read later. The text handed
// over is therefore the document as it is when the copy completes.
class PaneSnapshot : public QObject {
    Q_OBJECT

public:
    using Done = std::function<void(QString rawText)>;
    PaneSnapshot(QTextDocument *document, Done done, QObject *parent = nullptr);

    // False while the last copy's text is still with the writer: its buffer is reused, as
    // fresh memory for 20 MB costs the UI thread more than the copying itself.
    bool start(); // true also while a copy is already under way
    void cancel();
    bool isRunning() const { return m_slices.isActive(); }
    // Copies the rest at once and hands the text over (at close).
    void finishNow();

    static constexpr qint64 kSliceNs = 250'000;

    // What the last completed copy cost the UI thread (for the benchmark).
    struct Cost {
        qint64 totalNs = 0;
        qint64 longestSliceNs = 0;
        int slices = 0;
    };
    Cost lastCost() const { return m_lastCost; }

private:
    void documentChanged(int position, int removed, int added);
    void copySlice(qint64 budgetNs);

    QTextDocument *m_document;
    Done m_done;
    QTimer m_slices;
    QString m_copied; // the document's raw text before position m_copied.size(); kept between
                      // copies, so its memory is reused
    Cost m_cost;      // of the copy under way
    Cost m_lastCost;
};
