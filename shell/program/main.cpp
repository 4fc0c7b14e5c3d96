// Kelvara, the batch photo processor.
#include "shell/Application.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    try {
        return kelvara::RunKelvara(argc, argv);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "kelvara: %s\n", failure.what());
    } catch (...) {
        std::fprintf(stderr, "kelvara: start-up failed\n");
    }
    // Reached only when an exception escaped RunKelvara; its message, or a generic one, is already
    // on stderr, and the exit status is 1.
    return 1;
}
