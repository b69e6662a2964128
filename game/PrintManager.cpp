#include "game/PrintManager.h"

#include <utility>

bool CPrintManager::Create()
{
    m_calls.push_back("Create");
    return true;
}

bool CPrintManager::Record(SPrintJob job)
{
    m_calls.push_back(job.document);
    m_jobs.push_back(std::move(job));
    return !m_failing;
}

bool CPrintManager::PrintCard(const char* chapterName, const char* subChapterName, const char* title,
    const char* text, const char* legend, const char* copyright, const char* picture)
{
    SPrintJob job;
    job.document = "PrintCard";
    const char* parts[7] = { chapterName, subChapterName, title, text, legend, copyright, picture };
    for (size_t i = 0; i < 7; ++i)
        if (parts[i])
            job.card[i] = parts[i];
    return Record(std::move(job));
}

bool CPrintManager::PrintChapter(int32_t chapter, bool pictures)
{
    SPrintJob job;
    job.document = "PrintChapter";
    job.chapter = chapter;
    job.pictures = pictures;
    return Record(std::move(job));
}

bool CPrintManager::PrintDatabase(bool pictures)
{
    SPrintJob job;
    job.document = "PrintDatabase";
    job.pictures = pictures;
    return Record(std::move(job));
}

bool CPrintManager::PrintScreenshot()
{
    SPrintJob job;
    job.document = "Screenshot";
    return Record(std::move(job));
}
