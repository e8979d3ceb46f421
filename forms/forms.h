// Everything a program built on the framework uses.
#pragma once

#include "forms/application.h"
#include "forms/form.h"
#include "forms/standard_controls.h"
#include "forms/sysutils.h"
