#pragma once
#include "VolgaParser.h"
#include "VolgaTypes.h"
#include <QString>
#include <memory>

namespace Volga {

// One filter condition, bound to the store's fields at each re-sort.
struct TVolgaFilterCond {
    QString LeftName, RightName;
    TVolgaTokenType RightType = vttUnknown;
    TVolgaClause Clause = vcNone;
    std::unique_ptr<TVolgaMask> Mask;  // LIKE with a constant
    const TVolgaField* Left = nullptr;
    const TVolgaField* Right = nullptr;  // the other side names a field of the record
    TVolgaRecBuf Constant;
};

}  // namespace Volga
