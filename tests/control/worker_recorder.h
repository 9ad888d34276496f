#pragma once

#include "sm_a.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <mutex>
#include <vector>

// Records every signal of a worker, in emission order across all signals, by direct
// connections: each entry is taken in the emitting thread at the moment of emission.
// Names are the signal names without their "sig_" prefix.
class WorkerRecorder {
public:
    struct Entry {
        QString name;
        qint64 at_ns;
    };

    explicit WorkerRecorder(SM_A* worker) {
        clock.start();
        add(worker, &SM_A::sig_NoDevConn, "NoDevConn");
        add(worker, &SM_A::sig_DevConn, "DevConn");
        add(worker, &SM_A::sig_scanning, "scanning");
        add(worker, &SM_A::sig_readingInfo, "readingInfo");
        connections.push_back(
            QObject::connect(worker, &SM_A::sig_DeviceError, [this](const QString& message) {
                std::lock_guard<std::mutex> lock(mutex);
                error_messages << message;
                append("DeviceError");
            }));
        // Kept apart from the names, which other signals' sequences are compared by.
        connections.push_back(
            QObject::connect(worker, &SM_A::sig_RunFault, [this](DFU::RunFault fault) {
                std::lock_guard<std::mutex> lock(mutex);
                fault_classes.push_back(fault);
            }));
        add(worker, &SM_A::sig_FwDownloading, "FwDownloading");
        add(worker, &SM_A::sig_FwDownloaded, "FwDownloaded");
        add(worker, &SM_A::sig_FwUploading, "FwUploading");
        add(worker, &SM_A::sig_FwUploadedDiffers, "FwUploadedDiffers");
        add(worker, &SM_A::sig_FwUploadedMatches, "FwUploadedMatches");
        add(worker, &SM_A::sig_A0_entered, "A0_entered");
        add(worker, &SM_A::sig_A1_entered, "A1_entered");
        add(worker, &SM_A::sig_A2_entered, "A2_entered");
        add(worker, &SM_A::sig_A3_entered, "A3_entered");
        add(worker, &SM_A::sig_A4_entered, "A4_entered");
        add(worker, &SM_A::sig_A5_entered, "A5_entered");
        add(worker, &SM_A::sig_A6_entered, "A6_entered");
        add(worker, &SM_A::sig_A7_entered, "A7_entered");
    }
    ~WorkerRecorder() {
        for (const QMetaObject::Connection& connection : connections) {
            QObject::disconnect(connection);
        }
    }
    WorkerRecorder(const WorkerRecorder&) = delete;
    WorkerRecorder& operator=(const WorkerRecorder&) = delete;

    QStringList names() const {
        std::lock_guard<std::mutex> lock(mutex);
        QStringList out;
        for (const Entry& entry : recorded) {
            out << entry.name;
        }
        return out;
    }
    std::vector<Entry> entries() const {
        std::lock_guard<std::mutex> lock(mutex);
        return recorded;
    }
    QStringList errors() const {
        std::lock_guard<std::mutex> lock(mutex);
        return error_messages;
    }
    int count(const QString& name) const { return names().count(name); }
    // The fault of every sig_RunFault, in order.
    std::vector<DFU::RunFault> faults() const {
        std::lock_guard<std::mutex> lock(mutex);
        return fault_classes;
    }

    // Index at which `run` appears as a contiguous stretch at or after `from`; -1 if not.
    static int find_run(const QStringList& names, const QStringList& run, int from = 0) {
        for (int start = from; start + run.size() <= names.size(); ++start) {
            if (names.mid(start, run.size()) == run) {
                return start;
            }
        }
        return -1;
    }
    int find_run(const QStringList& run, int from = 0) const {
        return find_run(names(), run, from);
    }
    bool has_run(const QStringList& run, int from = 0) const { return find_run(run, from) >= 0; }

private:
    void add(SM_A* worker, void (SM_A::*signal)(), const char* name) {
        const QString signal_name = name;
        connections.push_back(QObject::connect(worker, signal, [this, signal_name] {
            std::lock_guard<std::mutex> lock(mutex);
            append(signal_name);
        }));
    }
    void append(const QString& name) { recorded.push_back({name, clock.nsecsElapsed()}); }

    // A standard mutex, which the thread sanitizer sees through.
    mutable std::mutex mutex;
    std::vector<DFU::RunFault> fault_classes;
    QElapsedTimer clock;
    std::vector<Entry> recorded;
    QStringList error_messages;
    std::vector<QMetaObject::Connection> connections;
};
