// The page's one script: the domains register first, then the core starts.
import './domains';
import { bootstrap } from './core/app/bootstrap';

void bootstrap();
