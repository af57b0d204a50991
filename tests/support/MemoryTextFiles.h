// Level files held in memory for the world's file hook: LoadText hands out a
// copy of the text stored under the path, in a block from memAlloc with a
// terminating 0 as the world expects. Exists is left to the test's own files.
#pragma once

#include "foundation/Memory.h"
#include "world/WorldHooks.h"

#include <cstring>
#include <map>
#include <string>

class CMemoryTextFiles : public IWorldFiles {
public:
    char* LoadText(const char* szPath, size_t* pSize, size_t* pRead) override
    {
        *pSize = 0;
        *pRead = 0;
        auto it = texts.find(szPath);
        if (it == texts.end())
            return nullptr;
        char* text = static_cast<char*>(memAlloc(it->second.size() + 1));
        std::memcpy(text, it->second.data(), it->second.size());
        text[it->second.size()] = '\0';
        *pSize = it->second.size();
        *pRead = it->second.size();
        return text;
    }
    std::map<std::string, std::string> texts;
};
