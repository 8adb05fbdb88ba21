/*
 * Resets input and output option records to their default member values.
 */
#include "encoder/FFEncodeRecords.h"

void ResetInputOptions(TInputOptions& Options) {
    Options = TInputOptions{};
}

void ResetOutputOptions(TOutputOptions& Options) {
    Options = TOutputOptions{};
}
