// Recovering a damaged workbook. A read first runs strictly; when it stops on damage, the file is
// read once more with salvaging switched on for the reading thread: the layers that meet damage
// then keep what they read before it (the parts inflated up to a break, the rows before a fault,
// the records before an overrun), record what was lost, and go on. Only damage is salvaged: a
// refusal of hostile input (entities, zip bombs, sizes) stays a refusal in both reads.
#pragma once

#include "convert/model/Notes.h"
#include "convert/read/base/ReadError.h"

#include <string>
#include <vector>

namespace cw::salvage {

// Switches salvaging on for this thread while it lives; what is lost is collected in it.
class Scope {
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    // What was lost so far, in the order it was met, each a Note marked lost.
    std::vector<Note> takeLosses();

private:
    Scope* m_outer;
    std::vector<Note> m_losses;
    friend void lost(std::string what, std::string where);
};

// Whether the reading thread is salvaging.
bool active();

// Records a loss; does nothing when not salvaging.
void lost(std::string what, std::string where = {});

// Whether a failure is damage that salvaging may read past (a Damaged ReadError), rather than a
// refusal or a limit.
bool isDamage(const ReadError& error);

// Drops the cells, formulas and row formats of `sheet` from `row` on (0-based): what a reader read
// of the row under way when its data broke off. Sorts the sheet first (Workbook::finishSheet).
void dropRowsFrom(Sheet& sheet, uint32_t row);

// Runs read(). When salvaging and it stops on damage, records "what" as lost with the damage's
// description and returns false; otherwise returns true, and a failure goes on to the caller.
template <class Read>
bool tolerate(Read&& read, const std::string& what, const std::string& where = {})
{
    if (!active()) {
        read();
        return true;
    }
    try {
        read();
        return true;
    } catch (const ReadError& error) {
        if (!isDamage(error))
            throw;
        lost(what + " (" + error.detail() + ")", where);
        return false;
    }
}

} // namespace cw::salvage
