/*
 * Finds the module beside the running program, opens it once and hands out clients made by its
 * service. LoadLookupService lets a loading failure through as an exception, while
 * CreateOnlineLookup turns it into a client that throws the same message on use. Its callers
 * therefore need no separate path for a missing module.
 */
#include "lookup/loader/LookupModule.h"

#include "lookup/api/LookupService.h"
#include "lookup/loader/SharedLibrary.h"

#include <filesystem>
#include <stdexcept>

namespace nifcheck {

namespace {

std::filesystem::path modulePath()
{
    // The link names the running executable itself, so the result depends neither on the current
    // folder nor on how the program was started.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() /
           NIFCHECK_MODULE_RELATIVE_PATH;
}

class LoadedModule {
public:
    LoadedModule()
        : library(modulePath().lexically_normal().string()),
          service(reinterpret_cast<decltype(&nifcheck_lookup_service)>(
              library.symbol(LookupServiceSymbol))())
    {
    }

    const LookupService& lookupService() const { return *service; }

private:
    // Must stay declared before service: members are initialised in this order, and service comes
    // from a symbol of the opened library.
    SharedLibrary library;
    const LookupService* service;
};

// Stands in for a client when the module could not be loaded.
class UnavailableLookup : public OnlineLookup {
public:
    explicit UnavailableLookup(std::string reason) : reason(std::move(reason)) {}

    LookupResult lookUp(const QString&) override { throw std::runtime_error(reason); }
    ServiceAnswer ask(const QString&) override { throw std::runtime_error(reason); }
    AnswerReader& reader() override { return unavailableReader; }
    void cancel() override {}

private:
    class UnavailableReader : public AnswerReader {
    public:
        explicit UnavailableReader(const std::string& reason) : reason(reason) {}
        LookupResult read(ServiceAnswer, RecordForms = {}) override
        {
            throw std::runtime_error(reason);
        }

    private:
        // Refers to the outer object's string, which is declared before the reader and so outlives
        // it.
        const std::string& reason;
    };

    std::string reason;
    UnavailableReader unavailableReader{reason};
};

} // namespace

// When the constructor throws, the static stays uninitialised and the next call runs it again.
// Threads that make the first call together wait for one initialisation.
const LookupService& LoadLookupService()
{
    // Never unloaded, not even at exit: the libraries that the module brings (QtKeychain,
    // QtDBus's connections) keep state in their own globals until the process ends.
    static const LoadedModule* const module = new LoadedModule;
    return module->lookupService();
}

QString LookupModulePath()
{
    return QString::fromStdString(modulePath().lexically_normal().string());
}

std::unique_ptr<OnlineLookup> CreateOnlineLookup(const QString& host, const QString& accessKey,
                                                 const HttpSettings& http)
{
    const LookupService* service = nullptr;
    try {
        service = &LoadLookupService();
    } catch (const std::exception& failure) {
        return std::make_unique<UnavailableLookup>(failure.what());
    }
    // Stands outside the try block, so that an exception from createLookup reaches the caller and
    // is not taken for a loading failure.
    return service->createLookup(host, accessKey, http);
}

} // namespace nifcheck
