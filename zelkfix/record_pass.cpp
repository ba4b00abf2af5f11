// The pass over the cell records that occupant clearing and cell renumbering share.
#include "common/files/cell_file.h"
#include "common/program_end/program_end.h"
#include "common/terminal/screen.h"
#include "zelkfix/zelkfix.h"

namespace zelk {

void rewriteCellRecords(FileRun& run, int count,
                        void (*change)(CellRecord& record, int recordNumber)) {
    CellFile cells(run);
    if (FileFailure f = cells.openOrCreate()) failWith(f);
    // Held for the whole pass, so that no zelkon write lands between the read and the write
    // of a record; the records are still read and written one by one. What the screen shows
    // so far is on it while the lock is waited for.
    flushOutput();
    if (FileFailure f = cells.lock()) failWith(f);
    for (int r = 1; r <= count; ++r) {
        // Between records only, so that a termination signal never cuts one in half.
        actOnPendingSignal();
        CellRecord record;
        if (FileFailure f = cells.readRecord(r, record)) failWith(f);
        change(record, r);
        // Written back whether or not it changed: a short file grows to `count` records.
        if (FileFailure f = cells.writeRecord(r, record)) failWith(f);
    }
    cells.close();
}

}  // namespace zelk
