#pragma once
// Back-end code shows no MSG( of its own.
class TBackEnd {
public:
    virtual ~TBackEnd() = default;
};
void ReportBackEndFailure(const QString& text);
