// The program's wait-box card check: the communication library's WWAN card lookup.
#include "WwanCardCheck.h"

#include "Wendrak.h"

#include <cstdlib>

namespace {
class CWendrakCardCheck : public IWwanCardCheck {
public:
    int WWANCardCheck() override {
        char* vendor = nullptr;
        char* model = nullptr;
        int result = m_wendrak.WWANCardCheck(&vendor, &model);
        free(vendor);
        free(model);
        return result;
    }

private:
    CWendrak m_wendrak;
};
}  // namespace

std::unique_ptr<IWwanCardCheck> CreateDefaultWwanCardCheck() { return std::make_unique<CWendrakCardCheck>(); }
