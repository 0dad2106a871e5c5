#pragma once
// The two tables the program adds to the organizer's file: the mapping table `sync_data` and
// `tasks_tmp`. Their creating statements are kept in the shape the program has always run
// them in, with the organizer engine's column types mapped to SQLite's.

#include <string>

// "create table sync_data(" with eight tabs before each column definition.
const std::string& syncDataCreatingStatement();

// "CREATE TABLE tasks_tmp(" with a tab and two blanks before each column definition and four
// blanks after the last one.
const std::string& tasksTmpCreatingStatement();
