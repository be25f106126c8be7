import { createRoot } from 'react-dom/client';
import { installBridge } from './bridge/bridge';
import { App } from './root/App';
import './root/app.css';
import './terminal/scrollbars.css';
import { keepFramesComing } from './terminal/frames';

// Marks on the page's timeline (the reattach benchmark reads them): here, its script starts.
performance.mark('nolvi:script');
keepFramesComing(window);
installBridge();
createRoot(document.getElementById('root')!).render(<App />);
