// Where every back end reports.
class TBackEnd {
public:
    virtual ~TBackEnd() = default;
};
