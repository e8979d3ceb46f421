/*
 * Picks, on every call, between an installed backend and the build's default for four independent
 * services, and keeps a count of unshown messages.
 */
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/resources.h"
#include "platform/text.h"

namespace platform {

namespace {
// Borrowed, not owned: install null before the object is destroyed, or the next lookup returns a
// dangling reference.
Platform* installedPlatform = nullptr;
Resources* installedResources = nullptr;
TextRenderer* installedText = nullptr;
Process* installedProcess = nullptr;
int unshownMessages = 0;
}  // namespace

Platform& current()
{
    // The default is not even asked for while a backend is installed.
    return installedPlatform ? *installedPlatform : defaultPlatform();
}

void install(Platform* backend)
{
    installedPlatform = backend;
}

Resources& resources()
{
    return installedResources ? *installedResources : defaultResources();
}

void installResources(Resources* table)
{
    installedResources = table;
}

TextRenderer& textRenderer()
{
    return installedText ? *installedText : defaultTextRenderer();
}

void installTextRenderer(TextRenderer* renderer)
{
    installedText = renderer;
}

Process& process()
{
    return installedProcess ? *installedProcess : defaultProcess();
}

void installProcess(Process* process)
{
    installedProcess = process;
}

void noteMessageUnshown()
{
    // Nothing resets this, so compare two readings.
    ++unshownMessages;
}

int messagesUnshown()
{
    return unshownMessages;
}

}  // namespace platform
