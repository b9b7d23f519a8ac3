/*
 * Holds the project folder path; it stays empty until something assigns it.
 */
#include "profibus/project_folder.h"

std::string ProjectFolder;
