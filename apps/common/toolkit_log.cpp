#include "apps/common/toolkit_log.h"

#include <QLoggingCategory>
#include <QString>

namespace zel::apps {

void KeepToolkitWarningsOut() {
    // "*" takes in the default category too, which the toolkit's uncategorised warnings use;
    // these programs write their own lines to the error stream themselves, not through it.
    QLoggingCategory::setFilterRules(
        QStringLiteral("*.debug=false\n*.info=false\n*.warning=false"));
}

}  // namespace zel::apps
