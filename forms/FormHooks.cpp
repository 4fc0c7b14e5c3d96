/*
 * Returns the one process-wide hooks object, made empty on first use.
 */
#include "forms/FormHooks.h"

namespace kelvara {

FormHooks& ApplicationFormHooks() {
    static FormHooks hooks;
    return hooks;
}

}  // namespace kelvara
