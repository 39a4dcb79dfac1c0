/*
 * Keeps one process-wide default workbook provider in an atomic pointer, so threads can read and
 * replace it without a lock; it is null until a provider is stored.
 */
#include "storage/files/workbook.h"

#include <atomic>

namespace qv {
namespace {

std::atomic<IWorkbookProvider*> g_default_provider{nullptr};

}  // namespace

IWorkbookProvider* DefaultWorkbookProvider() { return g_default_provider.load(); }

void SetDefaultWorkbookProvider(IWorkbookProvider* provider) { g_default_provider.store(provider); }

}  // namespace qv
