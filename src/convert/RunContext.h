#pragma once

// What the caller of one session run hands to its executor and reads back afterwards, in place of
// values kept for the whole process.
struct TRunContext {
    // Values the run stored with "?" for characters the target code page lacks.
    int SubstitutedValues = 0;
};
