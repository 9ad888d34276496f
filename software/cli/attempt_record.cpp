#include "attempt_record.h"

namespace cli {

namespace {

class NoRecord : public AttemptRecord {
public:
    QString where() const override { return "none"; }
    QString open() override { return QString(); }
    QString add(const upgrade::Attempt&) override { return QString(); }
};

} // namespace

std::unique_ptr<AttemptRecord> make_attempt_record() {
    return std::make_unique<NoRecord>();
}

} // namespace cli
